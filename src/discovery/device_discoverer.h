#pragma once

#include "core/commons.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QUdpSocket;

// Finds the network cameras on the local network with WS-Discovery. One prober serves one scan:
// it binds one UDP socket to every IPv4 address of the PC, broadcasts a standard and a vendor
// probe from each, and turns every answer into a Device. Answers keep arriving after execute()
// has completed, until the sockets close (by _endReceivingResponses or 20 seconds after each
// socket began listening, whichever comes first). A prober is never restarted.
class DeviceDiscoverer : public QObject {
    Q_OBJECT

public:
    // The local port the probes are sent from and the answers arrive on.
    static constexpr quint16 responsePort = 3705;
    // The WS-Discovery port the probes are sent to.
    static constexpr quint16 probePort = 3702;
    // How long a socket listens at most.
    static constexpr std::chrono::milliseconds socketLifetime{20000};

    // Body element of the standard probe and of the vendor probe.
    static constexpr const char *standardProbeElement = "tns:Probe";
    static constexpr const char *vendorProbeElement = "tns:VendorProbe";

    // Scope prefixes whose values make a Device.
    static constexpr const char *namePrefix = "onvif://www.onvif.org/name/";
    static constexpr const char *hardwarePrefix = "onvif://www.onvif.org/hardware/";
    static constexpr const char *serialPrefix = "onvif://www.onvif.org/serial/";

    explicit DeviceDiscoverer(QObject *parent = nullptr);
    ~DeviceDiscoverer() override;

    // Seams. By default the addresses are those of the host's interfaces (_ipAddresses) and the
    // probes go to 255.255.255.255; tests and the command line give their own. The environment
    // variables NIMBORA_DISCOVERY_BIND (addresses separated by commas) and NIMBORA_DISCOVERY_TO
    // (one address) replace the defaults of every new prober.
    void setAddresses(const QList<QHostAddress> &addresses) { _addresses = addresses; }
    void setDestination(const QHostAddress &address, quint16 port = probePort);
    void setLocalPort(quint16 port) { _localPort = port; }

    // Lists the addresses, binds and starts listening on all sockets, then sends the probes;
    // completes when the last probe is sent. Fails with IOException when an address cannot be
    // bound or a probe cannot be sent; the sockets bound before keep listening.
    QCoro::Task<> execute();
    // Runs execute() without waiting for it; a failure is only logged (at FINE).
    void start();

    // The cameras found so far, in the order their first usable answer arrived.
    const QList<Device> &devices() const { return _devices; }

    // Closes every socket of this prober; later answers are lost. Closing twice does nothing.
    void _endReceivingResponses();

    // The host's IPv4 addresses, without loopback interfaces and link-local addresses, in the
    // order the operating system gives them.
    static QList<QHostAddress> _ipAddresses();

    // The probe text (standard or vendor) with the given message id.
    static QByteArray probeMessage(const QString &uuid, bool vendor);

    // The value of one scope: the text after the first occurrence of the prefix up to the next
    // whitespace character or '<'; empty when the prefix is missing or nothing ends the value.
    static QString _scopeValue(QLatin1StringView text, QLatin1StringView prefix);
    // A name or model scope value (one character per byte) as the name it stands for:
    // percent-decoded, then read as UTF-8, or as Latin-1 where the bytes are not UTF-8.
    static QString readableScopeValue(const QString &value);

    // Handles one answer from the given sender: the first usable answer per address wins; answers
    // without a serial number are dropped. Public for tests and benchmarks.
    void _addDiscoveredDevice(const QString &ipAddress, const QByteArray &data);

    // The number of sockets that are still open.
    int openSocketCount() const;

    // The order of the device lists: by the numeric value of dotted-quad IPv4 addresses when both
    // have one, else by the address texts. Negative, zero or positive like a three-way compare.
    static int compareAddresses(const QString &a, const QString &b);
    // The devices in the order of compareAddresses by IP address, equal ones in their given order;
    // each address is read once, so a scan's thousand cameras sort in well under a millisecond.
    static QList<Device> sortedByAddress(const QList<Device> &devices);

signals:
    // A new camera was appended to devices().
    void deviceFound(const Device &device);

private:
    void _beginReceivingResponses(const QList<QHostAddress> &addresses);
    QCoro::Task<> _sendRequests();
    void _send(QUdpSocket *socket, const QByteArray &message);
    void _receive(QUdpSocket *socket);

    std::optional<QList<QHostAddress>> _addresses;
    QHostAddress _destination;
    quint16 _destinationPort = probePort;
    quint16 _localPort = responsePort;
    QList<QUdpSocket *> _sockets;
    QList<Device> _devices;
    QSet<QString> _knownAddresses;
};
