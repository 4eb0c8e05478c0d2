#include "camera/lapi_operation_support.h"

#include "core/json_values.h"

#include <QLoggingCategory>
#include <QUrl>

namespace {
Q_LOGGING_CATEGORY(lc, "lapi_operation_support")

using LapiObject = nlohmann::ordered_json;

QString compact(const LapiObject &value) {
    return QString::fromStdString(
        value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Writes the compact text of `value` with the values of members named "Key" hidden, reading the
// value in place. Documents from outside are at most JsonValues::maxDepth deep.
void writeHidingKeys(const LapiObject &value, std::string &out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            out += LapiObject(it.key()).dump(-1, ' ', false, LapiObject::error_handler_t::replace);
            out += ':';
            if (it.key() == "Key")
                out += "\"(hidden)\"";
            else
                writeHidingKeys(it.value(), out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const LapiObject &element : value) {
            if (!first)
                out += ',';
            first = false;
            writeHidingKeys(element, out);
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', false, LapiObject::error_handler_t::replace);
    }
}
} // namespace

LapiObject LapiOperations::decoded(const LapiResponse &response, const char *operation) {
    try {
        return JsonValues::parsed<LapiObject>(response.text().toStdString());
    } catch (const LapiObject::exception &error) {
        qCInfo(lc).noquote() << QStringLiteral("Error(%1):").arg(QLatin1String(operation))
                             << error.what();
        throw JsonDecodingException(error.what());
    }
}

bool LapiOperations::succeeded(const LapiResponse &response, const LapiObject &answer) {
    if (response.statusCode != 200 || !answer.is_object())
        return false;
    const auto envelope = answer.find("Response");
    if (envelope == answer.end())
        return false;
    for (const char *code : {"ResponseCode", "SubResponseCode", "StatusCode"}) {
        if (JsonValues::integerMember(*envelope, code) != qint64(0))
            return false;
    }
    return true;
}

QString LapiOperations::loggable(const LapiObject &value) {
    std::string out;
    writeHidingKeys(value, out);
    return QString::fromStdString(out);
}

void LapiOperations::logAnswer(const LapiResponse &response, const char *operation, bool withBody) {
    qCInfo(lc).noquote() << QStringLiteral("%1 statusCode:").arg(QLatin1String(operation))
                         << response.statusCode;
    qCInfo(lc).noquote() << QStringLiteral("%1 headers:").arg(QLatin1String(operation))
                         << response.headersText();
    if (!withBody || !lc().isInfoEnabled())
        return;
    const QString text = response.text();
    QString shown = text;
    try {
        shown = loggable(JsonValues::parsed<LapiObject>(text.toStdString()));
    } catch (const LapiObject::exception &) {
    }
    qCInfo(lc).noquote() << QStringLiteral("%1 body:").arg(QLatin1String(operation)) << shown;
}

QCoro::Task<bool> LapiOperations::command(Connector connector, QString path, LapiObject body,
                                          const char *operation) {
    QString text;
    if (!body.is_null()) {
        if (lc().isInfoEnabled())
            qCInfo(lc).noquote() << "body:" << loggable(body);
        text = compact(body);
    }
    const QString host = connector->ipAddress;
    const LapiResponse response = co_await connector->_requestHTTPPut(host, path, text);
    logAnswer(response, operation);
    const LapiObject answer = decoded(response, operation);
    co_return succeeded(response, answer);
}

QCoro::Task<LapiObject> LapiOperations::objectReader(Connector connector, QString path,
                                                     const char *operation) {
    const QString host = connector->ipAddress;
    const LapiResponse response = co_await connector->_requestHTTPGet(host, path);
    logAnswer(response, operation);
    LapiObject answer = decoded(response, operation);
    if (!answer.is_object()) {
        qCInfo(lc).noquote() << QStringLiteral("Error(%1): the answer is not a JSON object.")
                                    .arg(QLatin1String(operation));
        throw LAPIException(QStringLiteral("Invalid data received."));
    }
    co_return answer;
}

// For "a b/c&d" the result is "FilePath=a%20b/c%26d"; an unencoded "&" would start another query
// parameter.
QString LapiOperations::filePathQuery(const QString &filePath) {
    return QStringLiteral("FilePath=") +
           QString::fromLatin1(QUrl::toPercentEncoding(filePath, QByteArrayLiteral("/")));
}

LocalDeviceConnector::LocalDeviceConnector(const Call &call)
    : ipAddress(call.host)
    , userName(call.userName)
    , password(call.password)
    , _shared(call.shared) {}

// The new connector shares the transport, so both draw from one nonce count and obey the same
// timeouts and port.
std::shared_ptr<LocalDeviceConnector> LocalDeviceConnector::detached() const {
    return std::shared_ptr<LocalDeviceConnector>(new LocalDeviceConnector(call(ipAddress)));
}
