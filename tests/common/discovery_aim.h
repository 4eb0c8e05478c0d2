#pragma once

// Aims the searches of the local network that start meanwhile (every new DeviceDiscoverer, in
// this process and in the programs it starts) from `bind` to `to`, through NIMBORA_DISCOVERY_BIND
// and NIMBORA_DISCOVERY_TO, and puts the tests' defaults back when it goes. An empty `to` leaves
// the defaults.
#include <QByteArray>
#include <QString>

class DiscoveryAim {
public:
    DiscoveryAim(const QString &bind, const QString &to)
        : _bind(qgetenv("NIMBORA_DISCOVERY_BIND"))
        , _to(qgetenv("NIMBORA_DISCOVERY_TO")) {
        if (to.isEmpty())
            return;
        qputenv("NIMBORA_DISCOVERY_BIND", bind.toLatin1());
        qputenv("NIMBORA_DISCOVERY_TO", to.toLatin1());
    }
    ~DiscoveryAim() {
        qputenv("NIMBORA_DISCOVERY_BIND", _bind);
        qputenv("NIMBORA_DISCOVERY_TO", _to);
    }
    DiscoveryAim(const DiscoveryAim &) = delete;
    DiscoveryAim &operator=(const DiscoveryAim &) = delete;

private:
    QByteArray _bind;
    QByteArray _to;
};
