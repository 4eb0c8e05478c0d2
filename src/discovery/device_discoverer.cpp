#include "discovery/device_discoverer.h"

#include "core/clock.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QStringDecoder>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {
Q_LOGGING_CATEGORY(lc, "device_discoverer")

// Large enough that a burst of answers from hundreds of cameras is not dropped by the kernel
// before the user-interface thread reads it.
constexpr int receiveBufferSize = 4 * 1024 * 1024;

// The envelope is kept in pieces that only make valid XML in the order probeMessage() joins them.
// This one ends inside the open MessageID element, right where the id follows.
constexpr char probeHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
    "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
    "xmlns:tns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
    "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" "
    "xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\"><SOAP-ENV:Header><wsa:MessageID>urn:uuid:";
constexpr char probeHeaderTail[] =
    "</wsa:MessageID><wsa:To "
    "SOAP-ENV:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</"
    "wsa:To><wsa:Action "
    "SOAP-ENV:mustUnderstand=\"true\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</"
    "wsa:Action></SOAP-ENV:Header><SOAP-ENV:Body>";
constexpr char probeTypes[] = "<tns:Types>dn:NetworkVideoTransmitter</tns:Types>";
constexpr char probeTail[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// '<' is included because the last scope of a list may be followed directly by the closing tag.
bool endsValue(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<';
}

#ifdef Q_OS_UNIX
// Switches SO_BROADCAST on for the life of this object and restores the earlier setting after.
class BroadcastForSend {
public:
    explicit BroadcastForSend(qintptr descriptor)
        : _descriptor(descriptor) {
        socklen_t length = sizeof(_previous);
        // The earlier value is read before the option is switched on. _known records whether that
        // worked; if not, the destructor leaves the socket alone instead of writing a made-up
        // value.
        _known = _descriptor >= 0 &&
                 ::getsockopt(int(_descriptor), SOL_SOCKET, SO_BROADCAST, &_previous, &length) == 0;
        const int on = 1;
        if (_descriptor >= 0)
            ::setsockopt(int(_descriptor), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    }
    ~BroadcastForSend() {
        if (_known)
            ::setsockopt(int(_descriptor), SOL_SOCKET, SO_BROADCAST, &_previous, sizeof(_previous));
    }
    // A copy would restore the setting when it goes away, while the first object still needs
    // broadcasting on.
    BroadcastForSend(const BroadcastForSend &) = delete;
    BroadcastForSend &operator=(const BroadcastForSend &) = delete;

private:
    qintptr _descriptor;
    int _previous = 0;
    bool _known = false;
};
#endif
} // namespace

DeviceDiscoverer::DeviceDiscoverer(QObject *parent)
    : QObject(parent)
    , _destination(QHostAddress::Broadcast) {
    // Test runs aim every prober at loopback through the environment, so that no screen that scans
    // on its own ever broadcasts on the host's interfaces.
    const QString binds = qEnvironmentVariable("NIMBORA_DISCOVERY_BIND");
    if (!binds.isEmpty()) {
        QList<QHostAddress> addresses;
        for (const QString &text : binds.split(QLatin1Char(','), Qt::SkipEmptyParts))
            addresses.append(QHostAddress(text.trimmed()));
        _addresses = addresses;
    }
    const QString destination = qEnvironmentVariable("NIMBORA_DISCOVERY_TO");
    if (!destination.isEmpty())
        _destination = QHostAddress(destination.trimmed());
}

DeviceDiscoverer::~DeviceDiscoverer() {
    // The sockets are children and are deleted only in the QObject destructor, after this object's
    // members are gone. Closing them here ends the listening while the members still exist.
    _endReceivingResponses();
}

void DeviceDiscoverer::setDestination(const QHostAddress &address, quint16 port) {
    _destination = address;
    _destinationPort = port;
}

QByteArray DeviceDiscoverer::probeMessage(const QString &uuid, bool vendor) {
    // The two probes differ in this element name alone, used below for both the opening and the
    // closing tag.
    const QByteArray element = vendor ? vendorProbeElement : standardProbeElement;
    QByteArray message;
    message.reserve(1400);
    message += probeHead;
    message += uuid.toLatin1();
    message += probeHeaderTail;
    message += '<' + element + '>';
    message += probeTypes;
    message += "</" + element + '>';
    message += probeTail;
    return message;
}

QList<QHostAddress> DeviceDiscoverer::_ipAddresses() {
    QList<QHostAddress> addresses;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        // Interfaces are skipped by their flag and addresses once more below, as a loopback
        // address can also sit on another interface.
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        qCDebug(lc).noquote() << "name:" << interface.name();
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLinkLocal() ||
                ip.isLoopback())
                continue;
            qCDebug(lc).noquote() << "address:" << ip.toString();
            addresses.append(ip);
        }
    }
    return addresses;
}

QCoro::Task<> DeviceDiscoverer::execute() {
    // A list that was set wins even when it is empty; then no socket is opened and no probe is
    // sent. An IOException from either step reaches whoever awaits this task.
    _beginReceivingResponses(_addresses ? *_addresses : _ipAddresses());
    co_await _sendRequests();
}

void DeviceDiscoverer::start() {
    // self is a parameter, not a capture: parameters are copied into the coroutine's frame, while
    // captures would live in the lambda object, which is gone at the end of this statement.
    [](DeviceDiscoverer *self) -> QCoro::Task<> {
        // Nobody awaits this task, so an exception has to be dealt with here or it would go
        // unnoticed.
        try {
            co_await self->execute();
        } catch (const std::exception &error) {
            qCDebug(lc) << "discovery failed:" << error.what();
        }
    }(this);
}

void DeviceDiscoverer::_beginReceivingResponses(const QList<QHostAddress> &addresses) {
    for (const QHostAddress &address : addresses) {
        auto *socket = new QUdpSocket(this);
        if (!socket->bind(address, _localPort)) {
            // The text is put together before the socket is deleted, because errorString() comes
            // from it. Sockets bound in earlier rounds stay in _sockets and keep listening.
            const QString message = QStringLiteral("cannot bind %1:%2: %3")
                                        .arg(address.toString())
                                        .arg(_localPort)
                                        .arg(socket->errorString());
            delete socket;
            throw IOException(message);
        }
        // Has to follow bind(), which creates the native socket that the option is set on.
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                QVariant(receiveBufferSize));
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { _receive(socket); });
        // The socket is the timer's context, so the call is dropped if the socket is deleted
        // first. Each socket's time runs from its own binding, not from the sending of the probes.
        QTimer::singleShot(Clock::scaled(socketLifetime), socket, [socket] { socket->close(); });
        _sockets.append(socket);
    }
}

QCoro::Task<> DeviceDiscoverer::_sendRequests() {
    // Sockets are only appended before this runs and never removed, so indices stay valid.
    for (qsizetype i = 0; i < _sockets.size(); ++i) {
        QUdpSocket *socket = _sockets.at(i);
        // Both probes of a socket carry the same id; each socket gets a new one. The braces are
        // left out because the id follows "urn:uuid:".
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        _send(socket, probeMessage(uuid, false));
        _send(socket, probeMessage(uuid, true));
    }
    // Nothing is awaited here; this statement is what makes the function a coroutine and lets a
    // throw from _send() travel through the task.
    co_return;
}

void DeviceDiscoverer::_send(QUdpSocket *socket, const QByteArray &message) {
    if (socket->state() != QAbstractSocket::BoundState)
        return; // already closed: nothing to send from
#ifdef Q_OS_UNIX
    // Lives to the end of the function, so the earlier setting comes back after the send and also
    // when the throw below leaves it.
    BroadcastForSend broadcast(socket->socketDescriptor());
#endif
    // A failure gives -1, which differs from the size as well, so one comparison covers both
    // cases.
    if (socket->writeDatagram(message, _destination, _destinationPort) != message.size())
        throw IOException(QStringLiteral("cannot send a probe from %1 to %2: %3")
                              .arg(socket->localAddress().toString(), _destination.toString(),
                                   socket->errorString()));
}

void DeviceDiscoverer::_receive(QUdpSocket *socket) {
    // Reads until nothing is pending, since readyRead is not emitted again while datagrams are
    // left unread. The state is checked in each round because a slot on deviceFound may close the
    // socket in between.
    while (socket->state() == QAbstractSocket::BoundState && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            continue; // reported readable but delivered nothing
        const QHostAddress sender = datagram.senderAddress();
        bool isIPv4 = false;
        const quint32 ipv4 = sender.toIPv4Address(&isIPv4);
        const QString ipAddress = isIPv4 ? QHostAddress(ipv4).toString() : sender.toString();
        qCDebug(lc).noquote() << "ipAddress:" << ipAddress;
        _addDiscoveredDevice(ipAddress, datagram.data());
    }
}

QString DeviceDiscoverer::_scopeValue(QLatin1StringView text, QLatin1StringView prefix) {
    const qsizetype start = text.indexOf(prefix);
    if (start < 0)
        return {};
    const qsizetype valueStart = start + prefix.size();
    for (qsizetype i = valueStart; i < text.size(); ++i) {
        if (endsValue(text.at(i).toLatin1()))
            return QString(text.sliced(valueStart, i - valueStart));
    }
    // The text stopped before the value ended, as in a cut datagram; the partial value is dropped
    // rather than reported.
    return {};
}

QString DeviceDiscoverer::readableScopeValue(const QString &value) {
    // Scope values are URI text: a name that is not plain ASCII comes percent-encoded (or as raw
    // UTF-8 from some cameras). Bytes that are not UTF-8 stay one character per byte.
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.toLatin1());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
}

void DeviceDiscoverer::_addDiscoveredDevice(const QString &ipAddress, const QByteArray &data) {
    // One character per byte: the payload is not decoded as UTF-8.
    const QLatin1StringView text(data.constData(), data.size());
    if (lc().isDebugEnabled())
        qCDebug(lc).noquote() << "data:" << QString(text);
    // Name and model are read as names; the serial number stays exactly as received (it is
    // matched against the cloud's).
    Device device{ipAddress, readableScopeValue(_scopeValue(text, QLatin1StringView(namePrefix))),
                  readableScopeValue(_scopeValue(text, QLatin1StringView(hardwarePrefix))),
                  _scopeValue(text, QLatin1StringView(serialPrefix))};
    qCDebug(lc).noquote() << "deviceName:" << device.deviceName;
    qCDebug(lc).noquote() << "modelName:" << device.modelName;
    qCDebug(lc).noquote() << "serialNumber:" << device.serialNumber;
    if (_knownAddresses.contains(ipAddress))
        return; // the first usable answer of a camera wins
    if (device.serialNumber.isEmpty()) {
        qCDebug(lc).noquote() << "no serialNumber device ip:" << ipAddress;
        return;
    }
    _knownAddresses.insert(ipAddress);
    _devices.append(device);
    emit deviceFound(_devices.constLast());
}

void DeviceDiscoverer::_endReceivingResponses() {
    // The closed sockets stay in _sockets and only leave BoundState; _send(), _receive() and
    // openSocketCount() go by that state.
    for (QUdpSocket *socket : std::as_const(_sockets))
        socket->close();
}

int DeviceDiscoverer::openSocketCount() const {
    int open = 0;
    for (const QUdpSocket *socket : _sockets)
        open += socket->state() == QAbstractSocket::BoundState ? 1 : 0;
    return open;
}

namespace {
// The 32-bit value of a dotted quad of decimal integers, first octet most significant.
std::optional<qint64> addressKey(QStringView address) {
    // Empty parts are kept, so "10..0.1" still has four parts and fails at the number conversion
    // instead.
    const auto parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    qint64 key = 0;
    for (const QStringView part : parts) {
        bool ok = false;
        const qlonglong value = part.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        key = key * 256 + value;
    }
    return key;
}

// The one ordering rule: numerically when both addresses have a key, as text otherwise.
int compareKeyed(const std::optional<qint64> &keyA, const QString &a,
                 const std::optional<qint64> &keyB, const QString &b) {
    if (keyA && keyB)
        return *keyA < *keyB ? -1 : (*keyA > *keyB ? 1 : 0);
    return QString::compare(a, b, Qt::CaseSensitive);
}
} // namespace

int DeviceDiscoverer::compareAddresses(const QString &a, const QString &b) {
    // Parses both addresses on every call; for whole lists sortedByAddress() uses the same rule
    // with the keys worked out beforehand.
    return compareKeyed(addressKey(a), a, addressKey(b), b);
}

QList<Device> DeviceDiscoverer::sortedByAddress(const QList<Device> &devices) {
    struct Keyed {
        std::optional<qint64> key;
        // Points into the caller's list, which is not changed while these entries exist. The sort
        // moves these small entries, and each Device is copied once, at the end.
        const Device *device;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(devices.size()));
    for (const Device &device : devices)
        keyed.push_back({addressKey(device.ipAddress), &device});
    // The stable sort is what keeps devices with equal addresses in their given order. "< 0" makes
    // equal entries compare false both ways, as the algorithm requires.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return compareKeyed(a.key, a.device->ipAddress, b.key, b.device->ipAddress) < 0;
    });
    QList<Device> sorted;
    sorted.reserve(devices.size());
    for (const Keyed &entry : keyed)
        sorted.append(*entry.device);
    return sorted;
}
