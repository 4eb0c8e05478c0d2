// The camera's readiness probe and its log archive: where it is, whether it is packed, its bytes.

#include "camera/lapi_operation_support.h"
#include "core/json_values.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "local_device_connector_diagnostics")

using namespace LapiOperations;

// The four paths are namespace-scope constants, so the references handed to _requestHTTPGet
// outlive each suspended request.
const QString timePath = QStringLiteral("/LAPI/V1.0/System/Time");
const QString fileURLPath = QStringLiteral("/LAPI/V1.0/System/Diagnosis/FileURL");
const QString packStatusPath = QStringLiteral("/LAPI/V1.0/System/Diagnosis/PackStatus");
const QString fileStreamPath = QStringLiteral("/LAPI/V1.0/System/FileDownload/FileStream");

// The value of "Response"."Data".`member` of a 200 answer, when present and not null.
const LapiObject *dataMember(const LapiResponse &response, const LapiObject &answer,
                             const char *member) {
    // Each level is tested for presence and type before the next is opened, so an answer of
    // another shape ends as null. The pointer returned leads into `answer`, which the caller has
    // to keep alive while using it.
    if (response.statusCode != 200 || !answer.is_object())
        return nullptr;
    const auto envelope = answer.find("Response");
    if (envelope == answer.end() || !envelope->is_object())
        return nullptr;
    const auto data = envelope->find("Data");
    if (data == envelope->end() || !data->is_object())
        return nullptr;
    const auto value = data->find(member);
    if (value == data->end() || value->is_null())
        return nullptr;
    return &*value;
}

// Only HttpClientException becomes LAPIException; the request's other exceptions reach the caller
// unchanged. The status code is not examined, so a 500 answer completes the probe just as a 200
// does.
QCoro::Task<> getSystemTime(Connector connector) {
    const QString host = connector->ipAddress;
    LapiResponse response;
    try {
        response = co_await connector->_requestHTTPGet(host, timePath);
    } catch (const HttpClientException &error) {
        qCInfo(lc).noquote() << "getSystemTime: no answer:" << error.message();
        throw LAPIException();
    }
    logAnswer(response, "getSystemTime");
    // From here on the body is parsed for the log alone, so the work is skipped when info logging
    // is off.
    if (!lc().isInfoEnabled())
        co_return;
    try {
        const LapiObject answer = JsonValues::parsed<LapiObject>(response.text().toStdString());
        qCInfo(lc).noquote() << "getSystemTime:" << loggable(answer);
    } catch (const LapiObject::exception &error) {
        // A body that cannot be parsed is only logged: the camera did answer, which is all the
        // probe asks.
        qCInfo(lc).noquote() << "Error(getSystemTime):" << error.what();
    }
}

QCoro::Task<QString> getLogsFileURL(Connector connector) {
    const QString host = connector->ipAddress;
    const LapiResponse response = co_await connector->_requestHTTPGet(host, fileURLPath);
    logAnswer(response, "getLogsFileURL");
    const LapiObject answer = decoded(response, "getLogsFileURL");
    const LapiObject *url = dataMember(response, answer, "URL");
    // Null covers a status other than 200 as well as a missing or null "URL"; a value that is not
    // a string fails the same way.
    if (!url || !url->is_string())
        throw LAPIException();
    co_return QString::fromStdString(url->get<std::string>());
}

QCoro::Task<bool> getLogsFilePacked(Connector connector, QString filePath) {
    const QString host = connector->ipAddress;
    const QString query = filePathQuery(filePath);
    const LapiResponse response = co_await connector->_requestHTTPGet(host, packStatusPath, query);
    logAnswer(response, "getLogsFilePacked");
    const LapiObject answer = decoded(response, "getLogsFilePacked");
    const LapiObject *status = dataMember(response, answer, "Status");
    if (!status)
        throw LAPIException();
    // Compared as a JSON value, so a number other than 2, or the string "2", gives false and no
    // exception. Only a missing or null "Status" throws.
    co_return *status == 2;
}

// Shared by both downloads: raises the body cap from 4 MiB to 1 GiB and the deadline from two
// minutes to one hour.
LapiLimits archiveLimits() {
    LapiLimits limits;
    limits.bodyCap = LocalDeviceConnector::archiveBodyCap;
    limits.deadline = LocalDeviceConnector::archiveDeadline;
    return limits;
}

QCoro::Task<QByteArray> getLogsFileValues(Connector connector, QString filePath) {
    const QString host = connector->ipAddress;
    const QString query = filePathQuery(filePath);
    const LapiLimits limits = archiveLimits();
    LapiResponse response =
        co_await connector->_requestHTTPGet(host, fileStreamPath, query, limits);
    // The body is the archive: never written to the log.
    logAnswer(response, "getLogsFileValues", false);
    if (response.statusCode != 200)
        throw LAPIException();
    // The response is left non-const above so that the body can be moved out; a plain co_return of
    // the member would copy the whole archive.
    co_return std::move(response.body);
}

QCoro::Task<qint64> streamLogsFileValues(Connector connector, QString filePath,
                                         std::function<bool(const QByteArray &)> sink) {
    const QString host = connector->ipAddress;
    const QString query = filePathQuery(filePath);
    // The count is on the heap because `limits` is passed by value and its closure is copied with
    // it. Every copy adds to this one count; a number captured by value would leave the one here
    // at 0.
    auto received = std::make_shared<qint64>(0);
    LapiLimits limits = archiveLimits();
    limits.bodySink = [sink = std::move(sink), received](const QByteArray &chunk) {
        *received += chunk.size();
        // The sink's false goes back to the transport, which then fails the request, so a count
        // that includes the refused piece is never returned.
        return sink(chunk);
    };
    const LapiResponse response =
        co_await connector->_requestHTTPGet(host, fileStreamPath, query, limits);
    logAnswer(response, "getLogsFileValues", false);
    if (response.statusCode != 200)
        throw LAPIException();
    co_return *received;
}
} // namespace

// Not a coroutine itself: it takes the detached connector at once and passes it by value, so the
// operation keeps the fields as they were at the call. The leading :: is needed, since the bare
// name would find this member.
QCoro::Task<> LocalDeviceConnector::getSystemTime() {
    return ::getSystemTime(detached());
}

QCoro::Task<QString> LocalDeviceConnector::getLogsFileURL() {
    return ::getLogsFileURL(detached());
}

QCoro::Task<bool> LocalDeviceConnector::getLogsFilePacked(const QString &filePath) {
    // The path is copied into the coroutine's own parameter, so the caller's string may go away
    // while the request is in flight.
    return ::getLogsFilePacked(detached(), filePath);
}

QCoro::Task<QByteArray> LocalDeviceConnector::getLogsFileValues(const QString &filePath) {
    return ::getLogsFileValues(detached(), filePath);
}

QCoro::Task<qint64>
LocalDeviceConnector::getLogsFileValues(const QString &filePath,
                                        std::function<bool(const QByteArray &)> sink) {
    return ::streamLogsFileValues(detached(), filePath, std::move(sink));
}
