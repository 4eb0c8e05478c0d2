#include "camera/tavix_api_caller.h"

#include "core/clock.h"
#include "core/commons.h"
#include "core/http_body.h"
#include "core/json_values.h"
#include "core/signal_wait.h"
#include "registration_file/aes_encryption.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QStringList>
#include <QTcpSocket>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace {
Q_LOGGING_CATEGORY(lc, "tavix_api_caller")

using namespace std::chrono_literals;

// Both bounds are stored unscaled; Exchange applies Clock::scaled whenever it reads them. The
// exchange bound is read afresh at each check, so a change also reaches an exchange already under
// way.
std::chrono::milliseconds g_connectBound = 10s;
std::chrono::milliseconds g_exchangeBound = 30s;

const QString couldNotConnect = QStringLiteral("Could not connect to device.");

// The agent's answer grew past TavixAPICaller::maxAnswerSize.
struct AnswerTooLarge {};

// Used both for an answer that is too large and for one without a blank line.
const QString invalidData = QStringLiteral("Invalid data received.");

// A failure of the connection itself: refused, unreachable, broken while writing, or out of time.
struct SocketFailure {
    QString text;
    // Set when writing or reading runs out of time. A connect timeout leaves it false, which makes
    // no difference to _requestPost because nothing has been written by then.
    bool timedOut = false;
    QString toString() const { return QStringLiteral("SocketException: ") + text; }
};

// The length counts bytes, not characters, so callers pass the size of the encoded body.
// "Connection: close" asks the agent to end the connection after its answer, which is the end mark
// readUntilClosed waits for.
QByteArray requestHead(const QByteArray &method, const QString &path, qsizetype length) {
    return method + ' ' + path.toUtf8() + " HTTP/1.1\r\n" + "Connection: close\r\n" +
           "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

// One connection to the agent: connect, write the request, and (when listening) read until the
// agent ends the connection. All of it within the exchange bound.
class Exchange {
public:
    Exchange(const QString &address, quint16 port)
        : _address(address)
        , _port(port) {
        // The clock starts with the object, so connecting, writing and reading all draw on one
        // budget. Create an Exchange just before open().
        _elapsed.start();
    }

    QCoro::Task<> open() {
        // QHostAddress parses numeric addresses and looks up no names, so a host name gives a null
        // address and is refused here, as is IPv6.
        const QHostAddress host(_address);
        if (host.isNull() || host.protocol() != QAbstractSocket::IPv4Protocol)
            throw SocketFailure{QStringLiteral("Not an IPv4 address")};
        // Connected, refused or out of time, whichever comes first.
        const auto connectLimit = Clock::scaled(g_connectBound);
        _socket.connectToHost(host, _port);
        while (_socket.state() != QAbstractSocket::ConnectedState &&
               _socket.state() != QAbstractSocket::UnconnectedState) {
            // Worked out anew in each round, so intermediate state changes do not prolong the
            // wait. With unscaled bounds of 10 s and 30 s, after 4 s this is min(6 s, 26 s) = 6 s.
            const auto left =
                std::min(connectLimit - std::chrono::milliseconds(_elapsed.elapsed()), remaining());
            if (left <= 0ms)
                break;
            co_await SignalWait(left, &_socket, &QAbstractSocket::stateChanged);
        }
        if (_socket.state() != QAbstractSocket::ConnectedState) {
            // UnknownSocketError is the socket's value before any error has occurred; here it
            // means that the attempt was still pending when the time ran out.
            const QString reason = _socket.error() == QAbstractSocket::UnknownSocketError
                                       ? QStringLiteral("Connection timed out")
                                       : _socket.errorString();
            _socket.abort();
            throw SocketFailure{reason};
        }
    }

    // Hands the bytes to the connection and waits until they have all left for the agent.
    QCoro::Task<> write(const QByteArray &bytes) {
        // The socket only buffers the bytes here; the loop below waits until the buffer has
        // drained. That shows they were passed on to the system, not that the agent has read them.
        if (_socket.write(bytes) != bytes.size())
            throw SocketFailure{_socket.errorString()};
        while (_socket.bytesToWrite() > 0) {
            // A connection that is gone will never drain the buffer, so this fails at once instead
            // of waiting out the bound.
            if (_socket.state() != QAbstractSocket::ConnectedState)
                throw SocketFailure{_socket.errorString()};
            if (remaining() <= 0ms)
                throw SocketFailure{QStringLiteral("Timed out while writing"), true};
            // Listens for state changes too, because a broken connection may bring no further
            // bytesWritten.
            co_await SignalWait(remaining(), &_socket, &QIODevice::bytesWritten,
                                &QAbstractSocket::stateChanged);
        }
    }

    // Reads until the agent ends the connection, calling onChunk with each chunk. An answer past
    // the cap throws AnswerTooLarge and drops the connection.
    template<typename OnChunk> QCoro::Task<QByteArray> readUntilClosed(OnChunk onChunk) {
        QByteArray buffer;
        for (;;) {
            // Bytes are taken before the state is looked at: the last chunk and the close can
            // arrive together, and the other order would lose that chunk.
            if (_socket.bytesAvailable() > 0) {
                const QByteArray chunk = _socket.readAll();
                // Tested before the chunk is added, so the buffer never exceeds the cap. An answer
                // of exactly 65536 bytes passes; one byte more does not.
                if (buffer.size() + chunk.size() > TavixAPICaller::maxAnswerSize) {
                    _socket.abort();
                    throw AnswerTooLarge{};
                }
                buffer += chunk;
                onChunk(chunk);
            }
            if (_socket.state() == QAbstractSocket::UnconnectedState)
                break;
            // The budget is that of the whole exchange, so an agent that keeps sending a few bytes
            // at a time cannot extend it.
            if (remaining() <= 0ms) {
                _socket.abort();
                throw SocketFailure{QStringLiteral("The agent did not end the connection in time"),
                                    true};
            }
            co_await SignalWait(remaining(), &_socket, &QIODevice::readyRead,
                                &QAbstractSocket::stateChanged);
        }
        // The agent's end of the stream is the answer's end; any other error broke it off.
        const auto error = _socket.error();
        if (error != QAbstractSocket::UnknownSocketError &&
            error != QAbstractSocket::RemoteHostClosedError)
            throw SocketFailure{_socket.errorString()};
        _socket.close();
        co_return buffer;
    }

    // Asks for the connection to be closed without waiting for it.
    void requestClose() { _socket.disconnectFromHost(); }

private:
    std::chrono::milliseconds remaining() const {
        // Goes negative once the bound has passed; the result is held at 0 so that it can serve
        // directly as a waiting time.
        const auto left =
            Clock::scaled(g_exchangeBound) - std::chrono::milliseconds(_elapsed.elapsed());
        return std::max(left, 0ms);
    }

    QString _address;
    quint16 _port;
    QElapsedTimer _elapsed;
    QTcpSocket _socket;
};

// A chunk for the log: its size and its first bytes as decimal values.
QString chunkText(const QByteArray &chunk) {
    constexpr qsizetype shown = 16;
    QStringList values;
    // Without the cast a byte of 255 could print as -1, as char may be signed. The bytes of "OK\n"
    // come out as "3 bytes [79, 75, 10]".
    for (const char byte : chunk.left(shown))
        values.append(QString::number(static_cast<unsigned char>(byte)));
    return QStringLiteral("%1 bytes [%2%3]")
        .arg(chunk.size())
        .arg(values.join(QStringLiteral(", ")),
             chunk.size() > shown ? QStringLiteral(", …") : QString());
}
} // namespace

ServerInfo ServerInfo::fromBody(const QByteArray &body) {
    QString text;
    try {
        text = decodedBody(body);
    } catch (const FormatException &) {
        throw TavixAPIException(QStringLiteral("GET /ServerInfo is unimplemented."));
    }

    ServerInfo info;
    nlohmann::json parsed;
    try {
        parsed = JsonValues::parsed<nlohmann::json>(text.toStdString());
        qCInfo(lc).noquote() << "body.length: " + QString::number(text.size());
        qCInfo(lc).noquote() << "body: " + text;
    } catch (const nlohmann::json::exception &e) {
        qCInfo(lc).noquote() << QStringLiteral("Error(getServerInfo): FormatException: ") +
                                    QString::fromUtf8(e.what());
        return info;
    }
    if (!parsed.is_object())
        return info;
    if (const auto value = JsonValues::integerMember(parsed, "APIVersion"))
        info.apiVersion = *value;
    if (const auto value = JsonValues::integerMember(parsed, "Enabled"))
        info.enabled = std::clamp(*value, -maxEnabledSeconds, maxEnabledSeconds);
    if (const auto value = JsonValues::integerMember(parsed, "ClientStatus"))
        info.clientStatus = *value;
    if (const auto it = parsed.find("AdminRightsHeld"); it != parsed.end() && it->is_boolean())
        info.adminRightsHeld = it->get<bool>();
    return info;
}

TavixAPICaller::TavixAPICaller(QString ipAddress)
    : _ipAddress(std::move(ipAddress)) {}

std::chrono::milliseconds TavixAPICaller::connectBound() {
    return g_connectBound;
}
std::chrono::milliseconds TavixAPICaller::exchangeBound() {
    return g_exchangeBound;
}

void TavixAPICaller::setBounds(std::chrono::milliseconds connect,
                               std::chrono::milliseconds exchange) {
    g_connectBound = connect;
    g_exchangeBound = exchange;
}

std::optional<QByteArray> TavixAPICaller::answerBody(const QByteArray &answer) {
    // Cuts at the first blank line, so later ones stay in the body. In "HTTP/1.1 200
    // OK\r\n\r\nabc" it is found at 15 and the body starts at 19. An answer that ends there has an
    // empty body, which differs from none. The status line is dropped unread.
    const qsizetype blankLine = answer.indexOf("\r\n\r\n");
    if (blankLine < 0)
        return std::nullopt;
    return answer.mid(blankLine + 4);
}

QCoro::Task<ServerInfo> TavixAPICaller::getServerInfo() {
    const Response response = co_await _requestGet(QStringLiteral("/ServerInfo"));
    co_return ServerInfo::fromBody(response.body);
}

QCoro::Task<QByteArray> TavixAPICaller::getConfig() {
    const Response response = co_await _requestGet(QStringLiteral("/Config"));
    co_return response.body;
}

QCoro::Task<> TavixAPICaller::setClientEnabled(bool enabled) {
    const QByteArray answer = co_await _requestPost(
        QStringLiteral("/Enabled"),
        enabled ? QStringLiteral("{\"Enabled\":true}") : QStringLiteral("{\"Enabled\":false}"));
    // "HTTP/1.1 200 OK": the status is the status line's second word.
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    if (!answer.isEmpty() && (statusLine.size() < 2 || !statusLine[1].startsWith('2'))) {
        qCWarning(lc).noquote() << "/Enabled refused:"
                                << QString::fromLatin1(statusLine.join(' ').left(64));
        throw TavixAPIException(invalidData);
    }
}

QCoro::Task<> TavixAPICaller::setLogInInfo(const QString &password) {
    nlohmann::ordered_json logIn;
    logIn["User"] = "admin";
    logIn["Password"] = password.toStdString();
    // The replace handler puts a substitute character where a string is not valid UTF-8; the
    // default handler would throw.
    const QString text = QString::fromStdString(
        logIn.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    const QString encrypted = co_await AESEncryption().encryptCloudRecIni(text);
    co_await _requestPost(QStringLiteral("/LogIn"), encrypted);
}

QCoro::Task<> TavixAPICaller::setConnectionInfo(const QString &connectionInfo) {
    co_await _requestPost(QStringLiteral("/QR_coad"), connectionInfo);
}

QCoro::Task<> TavixAPICaller::setIniFileValues(const QByteArray &bytes) {
    co_await _requestPostWithoutListening(bytes);
}

QCoro::Task<TavixAPICaller::Response> TavixAPICaller::_requestGet(QString path) {
    // The address and port are copied into the exchange, so setIpAddress or setPort affects only
    // requests started later.
    Exchange exchange(_ipAddress, _port);
    QByteArray buffer;
    try {
        co_await exchange.open();
        co_await exchange.write(requestHead("GET", path, 0));
        buffer = co_await exchange.readUntilClosed([](const QByteArray &) {});
    } catch (const SocketFailure &failure) {
        qCWarning(lc).noquote() << "_requestGet uri:" + path;
        qCWarning(lc).noquote() << "_requestGet ex:" + failure.toString();
        throw TavixAPIException(couldNotConnect);
    } catch (const AnswerTooLarge &) {
        qCWarning(lc).noquote() << "_requestGet uri:" + path;
        qCWarning(lc).noquote() << "_requestGet: the answer is larger than"
                                << TavixAPICaller::maxAnswerSize << "bytes";
        throw TavixAPIException(invalidData);
    }

    std::optional<QByteArray> body = answerBody(buffer);
    if (!body)
        throw TavixAPIException(invalidData);
    co_return Response{std::move(*body)};
}

QCoro::Task<QByteArray> TavixAPICaller::_requestPost(QString path, QString body) {
    const QByteArray bodyBytes = body.toUtf8();
    Exchange exchange(_ipAddress, _port);
    bool written = false;
    QByteArray answer;
    try {
        co_await exchange.open();
        co_await exchange.write(requestHead("POST", path, bodyBytes.size()) + bodyBytes);
        written = true;
        answer = co_await exchange.readUntilClosed([](const QByteArray &chunk) {
            qCInfo(lc).noquote() << "POST ret:" << chunkText(chunk);
        });
    } catch (const AnswerTooLarge &) {
        qCWarning(lc).noquote() << "_requestPost uri:" + path;
        qCWarning(lc).noquote() << "_requestPost: the answer is larger than"
                                << TavixAPICaller::maxAnswerSize << "bytes";
        throw TavixAPIException(invalidData);
    } catch (const SocketFailure &failure) {
        qCWarning(lc).noquote() << "_requestPost uri:" + path;
        qCWarning(lc).noquote() << "_requestPost ex:" + failure.toString();
        // A request that never reached the agent must not pass for a sent one; one that did and
        // then lost its answer has done its work.
        if (!written || failure.timedOut)
            throw TavixAPIException(couldNotConnect);
    }
    co_return answer;
}

// Returns once the bytes have been written, so whatever the agent answers goes unnoticed; only
// failures to connect or write are reported.
QCoro::Task<> TavixAPICaller::_requestPostWithoutListening(QByteArray bytes) {
    Exchange exchange(_ipAddress, _port);
    try {
        co_await exchange.open();
        co_await exchange.write(requestHead("POST", QStringLiteral("/QR_coad"), bytes.size()) +
                                bytes);
        exchange.requestClose();
    } catch (const SocketFailure &failure) {
        qCWarning(lc).noquote() << "_requestPostWithoutListening uri:/QR_coad";
        qCWarning(lc).noquote() << "_requestPostWithoutListening ex:" + failure.toString();
        throw TavixAPIException(couldNotConnect);
    }
}
