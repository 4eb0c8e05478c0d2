/*
 * Answers WS-Discovery probes on behalf of the simulated cameras. A part per camera holds one
 * socket on the wired address and one for the Wi-Fi address, while a single shared listener,
 * started only when asked for, takes broadcast and multicast probes and hands them to the parts.
 * Both paths filter a datagram with probeKind() and asksForCamera(), print it, and end in
 * probed(), which has probeMatch() build the reply and sends it from the camera's own socket. The
 * parts find each other through the list in allParts(), which they join in start() and leave when
 * destroyed. setListenOnWildcard() has to be called before the parts start.
 */
#include "ws_discovery.h"

#include "core/clock.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QUuid>

#include <cstdio>

namespace {

// Read by a part only in its start(), so a later change has no effect on parts already running.
bool listenOnWildcard = false;

// Escapes <, >, & and the double quote, so that names and ids taken from settings or from a probe
// cannot break the XML they are placed in.
QByteArray xmlEscaped(const QString &text) {
    return text.toHtmlEscaped().toUtf8();
}

const char *kindName(WsDiscovery::ProbeKind kind) {
    return kind == WsDiscovery::ProbeKind::Vendor ? "vendor" : "standard";
}

void report(WsDiscovery::ProbeKind kind, const QNetworkDatagram &datagram) {
    std::printf("probe %s from %s:%u to %s\n", kindName(kind),
                qPrintable(datagram.senderAddress().toString()), unsigned(datagram.senderPort()),
                qPrintable(datagram.destinationAddress().toString()));
    // Output to a pipe is usually block buffered; without the flush a program reading it would see
    // the probe lines late.
    std::fflush(stdout);
}

class WsDiscoveryPart;

// Every camera's part, for the shared wildcard listener.
QList<WsDiscoveryPart *> &allParts() {
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised. The pointers are not owned: a part removes itself in its destructor.
    static QList<WsDiscoveryPart *> parts;
    return parts;
}

// One camera's presence on the discovery port. The readyRead handlers are connected once, in
// start(), and survive each rebind, because the socket objects stay and only their binding
// changes.
class WsDiscoveryPart : public CameraPart {
public:
    explicit WsDiscoveryPart(SimulatedCamera &camera)
        : CameraPart(camera) {}
    // Harmless for a part whose start() failed before it was added to the list: removeOne() then
    // finds nothing.
    ~WsDiscoveryPart() override { allParts().removeOne(this); }

    bool start() override {
        if (!bindTo(_socket, camera.address))
            return false;
        listen(_socket, false);
        listen(_wifiSocket, true);
        // Succeeds without binding when the camera has no Wi-Fi address yet; the handler connected
        // above serves the socket once a later rebindWifi() binds it.
        if (!rebindWifi())
            return false;
        // Must come before the wildcard listener starts, because joinMulticastGroup() looks
        // through allParts() to find the interfaces that hold a camera.
        allParts().append(this);
        return listenOnWildcard ? startWildcardListener() : true;
    }

    const QHostAddress &address() const { return camera.address; }
    const QHostAddress &wifiAddress() const { return camera.wifiAddress; }

    // The camera moved: probes sent to it directly arrive on its new address.
    bool rebind() override {
        // A bound socket cannot be bound again, so it is closed first. On failure the socket stays
        // unbound and the caller gets false.
        _socket.close();
        return bindTo(_socket, camera.address);
    }

    bool rebindWifi() override {
        _wifiSocket.close();
        // A null address means Wi-Fi is down: leaving the socket closed is then the wanted result
        // and counts as success.
        return camera.wifiAddress.isNull() || bindTo(_wifiSocket, camera.wifiAddress);
    }

    // Answers one probe after the camera's delay, unless the camera is told not to; from the
    // Wi-Fi address when it came in there.
    void probed(WsDiscovery::ProbeKind kind, const QNetworkDatagram &probe, bool onWifi = false) {
        const QJsonObject &settings = camera.settings;
        // Only the answer is suppressed; the callers have already printed the probe with report().
        if (settings.value(QStringLiteral("discoverySilent")).toBool())
            return;
        const QString kinds = settings.value(QStringLiteral("discoveryProbeKinds")).toString();
        // Any text other than "standard" or "vendor", or no setting at all, lets both kinds
        // through.
        if ((kinds == QLatin1String("standard") && kind != WsDiscovery::ProbeKind::Standard) ||
            (kinds == QLatin1String("vendor") && kind != WsDiscovery::ProbeKind::Vendor))
            return;
        // Built now and not when the delay ends, so the reply describes the camera as it was when
        // the probe arrived.
        const QByteArray answer =
            WsDiscovery::probeMatch(camera, WsDiscovery::messageId(probe.data()),
                                    onWifi ? camera.wifiAddress : camera.address);
        const QHostAddress to = probe.senderAddress();
        const quint16 toPort = probe.senderPort();
        const int delay = settings.value(QStringLiteral("discoveryDelayMs")).toInt();
        // Sending from the socket bound to the address named in the reply makes the datagram's
        // source agree with its content, also for probes that came in through the shared listener.
        QUdpSocket *socket = onWifi ? &_wifiSocket : &_socket;
        if (delay <= 0) {
            socket->writeDatagram(answer, to, toPort);
            return;
        }
        // With this part as the timer's context, destroying the part cancels the reply, so the
        // captured socket pointer cannot outlive its socket.
        QTimer::singleShot(Clock::scaled(std::chrono::milliseconds(delay)), this,
                           [socket, answer, to, toPort] {
                               // The camera may have moved or lost its Wi-Fi during the delay;
                               // with the socket no longer bound, the reply is dropped.
                               if (socket->state() == QAbstractSocket::BoundState)
                                   socket->writeDatagram(answer, to, toPort);
                           });
    }

private:
    // Defined below WildcardListener, since its body needs that class to be complete.
    static bool startWildcardListener();

    static bool bindTo(QUdpSocket &socket, const QHostAddress &address) {
        // The per-camera sockets and the wildcard socket use the same port; the sharing flags let
        // these binds coexist.
        if (socket.bind(address, WsDiscovery::port,
                        QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
            return true;
        std::fprintf(stderr, "cannot bind %s:%u: %s\n", qPrintable(address.toString()),
                     unsigned(WsDiscovery::port), qPrintable(socket.errorString()));
        return false;
    }

    void listen(QUdpSocket &socket, bool onWifi) {
        QObject::connect(&socket, &QUdpSocket::readyRead, this, [this, &socket, onWifi] {
            // Drains the queue, because one readyRead signal can stand for several datagrams and
            // is not repeated while some are left unread.
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket.receiveDatagram();
                const auto kind = WsDiscovery::probeKind(datagram.data());
                if (kind == WsDiscovery::ProbeKind::None ||
                    !WsDiscovery::asksForCamera(datagram.data()))
                    continue;
                report(kind, datagram);
                probed(kind, datagram, onWifi);
            }
        });
    }

    QUdpSocket _socket;
    // On the Wi-Fi address, while the camera has one.
    QUdpSocket _wifiSocket;
};

// Receives the probes sent to a broadcast address and hands each to the cameras of the interface
// it arrived on (or to the one camera it names).
class WildcardListener : public QObject {
public:
    bool start() {
        if (!_socket.bind(QHostAddress::AnyIPv4, WsDiscovery::port,
                          QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            std::fprintf(stderr, "cannot bind 0.0.0.0:%u: %s\n", unsigned(WsDiscovery::port),
                         qPrintable(_socket.errorString()));
            return false;
        }
        connect(&_socket, &QUdpSocket::readyRead, this, [this] {
            while (_socket.hasPendingDatagrams())
                dispatch(_socket.receiveDatagram());
        });
        // A failed join is only printed, so the listener still starts and can receive broadcasts.
        joinMulticastGroup();
        return true;
    }

private:
    // As a camera does: listen on the WS-Discovery multicast group on every interface that holds a
    // camera, so that any WS-Discovery client finds the cameras, not only a broadcast prober.
    void joinMulticastGroup() {
        const QHostAddress group(QString::fromLatin1(WsDiscovery::multicastGroup));
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
            if (!(interface.flags() & QNetworkInterface::CanMulticast) ||
                !(interface.flags() & QNetworkInterface::IsUp))
                continue;
            // Gathered over all addresses of the interface first, so the group is joined once
            // there however many cameras it holds.
            bool holdsCamera = false;
            for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
                for (WsDiscoveryPart *part : allParts())
                    holdsCamera = holdsCamera || part->address() == entry.ip() ||
                                  part->wifiAddress() == entry.ip();
            }
            if (holdsCamera && !_socket.joinMulticastGroup(group, interface))
                std::fprintf(stderr, "cannot join %s on %s: %s\n", WsDiscovery::multicastGroup,
                             qPrintable(interface.name()), qPrintable(_socket.errorString()));
        }
    }

    // Chooses who answers in two steps: a probe whose destination is a camera's own address goes
    // to that camera alone; otherwise the interface it arrived on decides.
    void dispatch(const QNetworkDatagram &datagram) {
        const auto kind = WsDiscovery::probeKind(datagram.data());
        if (kind == WsDiscovery::ProbeKind::None || !WsDiscovery::asksForCamera(datagram.data()))
            return;
        report(kind, datagram);
        const QHostAddress destination = datagram.destinationAddress();
        QList<QHostAddress> onInterface;
        // Index 0 means the arrival interface is unknown; the list then stays empty.
        if (datagram.interfaceIndex() != 0) {
            const auto entries =
                QNetworkInterface::interfaceFromIndex(int(datagram.interfaceIndex()))
                    .addressEntries();
            for (const QNetworkAddressEntry &entry : entries)
                onInterface.append(entry.ip());
        }
        // Copy: a part may go away while answering (it does not now, but stay safe).
        const QList<WsDiscoveryPart *> parts = allParts();
        for (WsDiscoveryPart *part : parts) {
            if (part->address() == destination || part->wifiAddress() == destination) {
                part->probed(kind, datagram, part->wifiAddress() == destination);
                return;
            }
        }
        // A camera with both interfaces on the network the probe came from answers from both.
        for (WsDiscoveryPart *part : parts) {
            if (datagram.interfaceIndex() == 0 || onInterface.contains(part->address()))
                part->probed(kind, datagram);
            if (!part->wifiAddress().isNull() && onInterface.contains(part->wifiAddress()))
                part->probed(kind, datagram, true);
        }
    }

    // Only receives; replies leave through the parts' sockets.
    QUdpSocket _socket;
};

bool WsDiscoveryPart::startWildcardListener() {
    // Shared by all parts: the first one to get here creates it, and it is kept until the process
    // ends.
    static WildcardListener *listener = nullptr;
    if (listener)
        return true;
    listener = new WildcardListener;
    return listener->start();
}

const CameraPartRegistration registration("ws-discovery", [](SimulatedCamera &camera) {
    return std::unique_ptr<CameraPart>(new WsDiscoveryPart(camera));
});

} // namespace

void WsDiscovery::setListenOnWildcard(bool listen) {
    listenOnWildcard = listen;
}

// Needs both the action text and a matching body element. The closing "</" in the search text
// rules out replies: an action ending in "/discovery/ProbeMatches" does not contain it, so it
// gives None.
WsDiscovery::ProbeKind WsDiscovery::probeKind(const QByteArray &datagram) {
    if (!datagram.contains("/discovery/Probe</"))
        return ProbeKind::None;
    // The body element, with or without a namespace prefix ("<d:Probe>", "<Probe xmlns=…>").
    static const QRegularExpression element(
        QStringLiteral("<(?:[A-Za-z_][\\w.-]*:)?(Probe|VendorProbe)[\\s/>]"));
    // Latin-1 maps every byte to one character, so arbitrary bytes convert without error, and the
    // names sought are plain ASCII.
    const QRegularExpressionMatch match = element.match(QString::fromLatin1(datagram));
    if (!match.hasMatch())
        return ProbeKind::None;
    return match.captured(1) == QLatin1String("VendorProbe") ? ProbeKind::Vendor
                                                             : ProbeKind::Standard;
}

bool WsDiscovery::asksForCamera(const QByteArray &datagram) {
    // The probe's Types element: absent or empty asks for every device; otherwise one of its
    // qualified names must be a type that a camera is (NetworkVideoTransmitter, Device).
    static const QRegularExpression typesElement(
        QStringLiteral("<(?:[A-Za-z_][\\w.-]*:)?Types(?:\\s[^>]*)?>([^<]*)<"));
    // A self-closed Types element either does not match or yields only blank text; both ways the
    // probe counts as asking for every device.
    const QRegularExpressionMatch match = typesElement.match(QString::fromLatin1(datagram));
    if (!match.hasMatch())
        return true;
    const QStringList types =
        match.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (types.isEmpty())
        return true;
    for (const QString &type : types) {
        // Drops the prefix without resolving its namespace: "dn:NetworkVideoTransmitter" gives
        // "NetworkVideoTransmitter", and a name with no colon stays whole.
        const QString localName = type.section(QLatin1Char(':'), -1);
        if (localName == QLatin1String("NetworkVideoTransmitter") ||
            localName == QLatin1String("Device"))
            return true;
    }
    return false;
}

QString WsDiscovery::messageId(const QByteArray &datagram) {
    // The element with any prefix and attributes ("<wsa:MessageID xmlns:wsa=…>"); its text as
    // written ("urn:uuid:…", "uuid:…" or anything else), which the answer's RelatesTo repeats.
    static const QRegularExpression element(
        QStringLiteral("<(?:[A-Za-z_][\\w.-]*:)?MessageID(?:\\s[^>]*)?>([^<]*)<"));
    // Decoded as UTF-8, unlike in the checks above, because this text is sent back and must keep
    // its non-ASCII characters. Without the element the result is empty, and so is RelatesTo.
    const QRegularExpressionMatch match = element.match(QString::fromUtf8(datagram));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QByteArray WsDiscovery::probeMatch(const SimulatedCamera &camera, const QString &relatesTo) {
    return probeMatch(camera, relatesTo, camera.address);
}

// The address in "from" appears only in XAddrs; the endpoint id and the default place of the
// serial still follow the wired address.
QByteArray WsDiscovery::probeMatch(const SimulatedCamera &camera, const QString &relatesTo,
                                   const QHostAddress &from) {
    // Shared by all cameras and raised before use, so the first reply carries 1.
    static quint64 messageNumber = 0;
    // Changes with every start of the simulator, as a camera's changes with every restart.
    static const quint32 instanceId = QRandomGenerator::global()->bounded(1u, 0x7fffffffu);
    const QJsonObject &settings = camera.settings;
    // With the setting on, "Front Door" becomes "Front%20Door", a single item of the
    // space-separated scopes; otherwise the name goes in as it is, spaces included.
    const QString name = settings.value(QStringLiteral("discoveryPercentName")).toBool()
                             ? QString::fromLatin1(QUrl::toPercentEncoding(camera.name))
                             : camera.name;
    // Without the setting, the parity of the wired address decides, so a group of cameras shows
    // both orders: one ending in .21 puts the serial last, one ending in .20 puts it third.
    const bool serialLast = settings.contains(QStringLiteral("discoverySerialLast"))
                                ? settings.value(QStringLiteral("discoverySerialLast")).toBool()
                                : (camera.address.toIPv4Address() & 1) == 1;
    const bool withSerial = !settings.value(QStringLiteral("discoveryNoSerial")).toBool();

    QByteArrayList scopes{"onvif://www.onvif.org/type/video_encoder",
                          "onvif://www.onvif.org/Profile/Streaming",
                          "onvif://www.onvif.org/name/" + xmlEscaped(name),
                          "onvif://www.onvif.org/hardware/" + xmlEscaped(camera.model)};
    const QByteArray serial = "onvif://www.onvif.org/serial/" + xmlEscaped(camera.serial);
    // Index 2 lies between the streaming profile and the name.
    if (withSerial && !serialLast)
        scopes.insert(2, serial);
    scopes.append("onvif://www.onvif.org/location/country/japan");
    if (withSerial && serialLast)
        scopes.append(serial);

    // A version 5 UUID is computed from its input, so the same serial and wired address give the
    // same endpoint in every reply and after a restart, including replies sent from Wi-Fi. A new
    // wired address gives a new endpoint.
    const QByteArray endpoint =
        QUuid::createUuidV5(QUuid(), camera.serial + camera.address.toString())
            .toString(QUuid::WithoutBraces)
            .toLatin1();
    const QByteArray address = from.toString().toLatin1();

    QByteArray answer;
    // Only a size hint that spares reallocations; a longer reply still grows as needed.
    answer.reserve(1600);
    answer += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
              "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
              "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
              "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
              "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" "
              "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">"
              "<SOAP-ENV:Header><wsa:MessageID>urn:uuid:";
    // Random for each reply, in contrast to the endpoint id, which has to stay stable.
    answer += QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    answer += "</wsa:MessageID><wsa:RelatesTo>";
    // This text comes from the prober's datagram, so it is escaped like the camera's own strings.
    answer += xmlEscaped(relatesTo);
    answer += "</wsa:RelatesTo><wsa:To SOAP-ENV:mustUnderstand=\"true\">"
              "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
              "<wsa:Action SOAP-ENV:mustUnderstand=\"true\">"
              "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
              "<d:AppSequence InstanceId=\"";
    answer += QByteArray::number(instanceId);
    answer += "\" MessageNumber=\"";
    answer += QByteArray::number(++messageNumber);
    answer += "\"/></SOAP-ENV:Header><SOAP-ENV:Body><d:ProbeMatches><d:ProbeMatch>"
              "<wsa:EndpointReference><wsa:Address>urn:uuid:";
    answer += endpoint;
    answer += "</wsa:Address></wsa:EndpointReference>"
              "<d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types><d:Scopes>";
    answer += scopes.join(' ');
    answer += "</d:Scopes><d:XAddrs>http://";
    answer += address;
    answer += "/onvif/device_service</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion>"
              "</d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return answer;
}
