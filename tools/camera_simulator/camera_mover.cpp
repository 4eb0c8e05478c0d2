/*
 * Changes a simulated camera's wired or Wi-Fi address while it runs. Each CameraPart enters itself
 * in a shared list when constructed and leaves it when destroyed, and that list is how the cameras
 * and the parts to rebind are found. A move first makes the new address available if addresses are
 * managed, then stores it in the camera, has the camera's parts listen again, and only then gives
 * up the old address. The lists and the manage flag are plain globals without locking.
 */
#include "camera_mover.h"

#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace {

bool manageAddresses = false;
// The Wi-Fi addresses the simulator put onto an interface (managed addresses), taken away again
// when no camera holds them any more.
QList<QHostAddress> &wifiAddressesAdded() {
    // Only addresses listed here are removed by moveWifi; one that was on the interface beforehand
    // stays. The wired move keeps no such record.
    static QList<QHostAddress> added;
    return added;
}

// Holds the parts in order of construction, without owning them.
QList<CameraPart *> &allParts() {
    static QList<CameraPart *> parts;
    return parts;
}

struct InterfaceAddress {
    QString interfaceName;
    // Stays -1, with an empty interface name, when no interface holds the address.
    int prefixLength = -1;
};

// The interface that holds `address`, when one does.
InterfaceAddress holderOf(const QHostAddress &address) {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            if (entry.ip().isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
                return {interface.name(), entry.prefixLength()};
    }
    return {};
}

// Runs "ip -4 addr add|del ADDRESS/PREFIX dev NAME": an argument list, never a shell, and the
// address is a parsed IPv4 address.
bool changeAddress(const char *verb, const QHostAddress &address, int prefixLength,
                   const QString &interfaceName) {
    QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    // The sbin directories are searched as well because the PATH of an ordinary user may leave
    // them out.
    if (ip.isEmpty())
        ip = QStandardPaths::findExecutable(QStringLiteral("ip"),
                                            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (ip.isEmpty()) {
        std::fprintf(stderr, "nimbora-camera-simulator: no ip command to manage addresses\n");
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(ip, {QStringLiteral("-4"), QStringLiteral("addr"), QString::fromLatin1(verb),
                       QStringLiteral("%1/%2").arg(address.toString()).arg(prefixLength),
                       QStringLiteral("dev"), interfaceName});
    // Blocks the caller for up to ten seconds. The exit code means something only after a normal
    // exit, so that is tested first.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "nimbora-camera-simulator: ip addr %s %s failed\n", verb,
                     qPrintable(address.toString()));
        return false;
    }
    return true;
}

} // namespace

CameraPart::CameraPart(SimulatedCamera &camera)
    : camera(camera) {
    allParts().append(this);
}

CameraPart::~CameraPart() {
    // Without this, the next move would call rebind on a destroyed part.
    allParts().removeOne(this);
}

void CameraMover::setManageAddresses(bool manage) {
    manageAddresses = manage;
}

QList<SimulatedCamera *> CameraMover::cameras() {
    QList<SimulatedCamera *> list;
    // Several parts share one camera, so it is listed once, at its first part. A camera without
    // parts is not seen, by addressTaken either.
    for (CameraPart *part : allParts())
        if (!list.contains(&part->simulatedCamera()))
            list.append(&part->simulatedCamera());
    return list;
}

bool CameraMover::addressTaken(const SimulatedCamera &camera, const QHostAddress &address) {
    const auto all = cameras();
    for (const SimulatedCamera *other : all)
        if (other != &camera &&
            (other->address.isEqual(address) || other->wifiAddress.isEqual(address)))
            return true;
    return false;
}

bool CameraMover::move(SimulatedCamera &camera, const QHostAddress &to, int prefixLength) {
    const QHostAddress from = camera.address;
    if (from.isEqual(to))
        return true;
    const bool onLoopback = to.isLoopback() && from.isLoopback();
    // Looked up before anything changes, since the new address goes onto this interface and the
    // old one is later deleted with this prefix.
    const InterfaceAddress old = holderOf(from);
    if (manageAddresses && !onLoopback && !old.interfaceName.isEmpty() &&
        holderOf(to).interfaceName.isEmpty()) {
        // A negative argument means the old address's prefix is kept: -1 on a /24 interface gives
        // 24.
        const int prefix = prefixLength >= 0 ? prefixLength : old.prefixLength;
        if (!changeAddress("add", to, prefix, old.interfaceName))
            return false;
    }
    // Must precede the rebinds, because the parts read their address from the camera. If one of
    // them fails, the new address stays in place and the result is false.
    camera.address = to;
    bool ok = true;
    // rebind() stands left of && so that the remaining parts are still rebound after one has
    // failed.
    for (CameraPart *part : allParts())
        if (&part->simulatedCamera() == &camera)
            ok = part->rebind() && ok;
    std::printf("moved %s to %s\n", qPrintable(from.toString()), qPrintable(to.toString()));
    std::fflush(stdout);
    // Comes after the rebinds, so the parts have been told to leave the old address before it
    // goes. It stays while another camera uses it, and a failed removal does not alter the result.
    if (manageAddresses && !onLoopback && !old.interfaceName.isEmpty() &&
        !addressTaken(camera, from))
        changeAddress("del", from, old.prefixLength, old.interfaceName);
    return ok;
}

bool CameraMover::moveWifi(SimulatedCamera &camera, const QHostAddress &to, int prefixLength,
                           const QHostAddress &networkAddress) {
    const QHostAddress from = camera.wifiAddress;
    // Two null addresses are equal, so taking down a link that is already down ends here.
    if (from == to)
        return true;
    // Loopback is left out because the whole 127 range can be used although the interface may list
    // just one address of it.
    if (manageAddresses && !to.isNull() && !to.isLoopback() &&
        holderOf(to).interfaceName.isEmpty()) {
        InterfaceAddress holder = from.isNull() ? InterfaceAddress() : holderOf(from);
        if (holder.interfaceName.isEmpty())
            holder = holderOf(networkAddress);
        const int prefix = prefixLength >= 0 ? prefixLength : holder.prefixLength;
        // Recorded only once the command has succeeded. If no interface or prefix is found, or the
        // command fails, the address counts as out of reach below.
        if (!holder.interfaceName.isEmpty() && prefix >= 0 &&
            changeAddress("add", to, prefix, holder.interfaceName))
            wifiAddressesAdded().append(to);
    }
    // An address no interface here holds is out of reach, as on a foreign network: nothing
    // listens on Wi-Fi then.
    const bool reachable =
        !to.isNull() && (to.isLoopback() || !holderOf(to).interfaceName.isEmpty());
    if (!to.isNull() && !reachable)
        std::printf("Wi-Fi of %s at %s: out of reach here\n", qPrintable(camera.address.toString()),
                    qPrintable(to.toString()));
    // Set before rebindWifi() so that the parts see the new state. An unreachable address is
    // stored as null and is not by itself a failure: the result depends on the parts alone.
    camera.wifiAddress = reachable ? to : QHostAddress();
    bool ok = true;
    for (CameraPart *part : allParts())
        if (&part->simulatedCamera() == &camera)
            ok = part->rebindWifi() && ok;
    std::printf("moved Wi-Fi of %s from %s to %s\n", qPrintable(camera.address.toString()),
                from.isNull() ? "none" : qPrintable(from.toString()),
                camera.wifiAddress.isNull() ? "none" : qPrintable(camera.wifiAddress.toString()));
    std::fflush(stdout);
    // The old address goes only if the simulator added it and neither another camera nor this
    // camera's wired side uses it.
    if (!from.isNull() && wifiAddressesAdded().contains(from) && !addressTaken(camera, from) &&
        !camera.address.isEqual(from)) {
        const InterfaceAddress old = holderOf(from);
        // The entry is dropped only after a successful removal, so a failed one remains on record
        // as the simulator's own.
        if (!old.interfaceName.isEmpty() &&
            changeAddress("del", from, old.prefixLength, old.interfaceName))
            wifiAddressesAdded().removeAll(from);
    }
    return ok;
}

int CameraMover::prefixLength(const QString &netmask) {
    const QHostAddress mask(netmask);
    // The dot count turns away shortened IPv4 texts with fewer than four parts.
    if (mask.protocol() != QAbstractSocket::IPv4Protocol || netmask.count(QLatin1Char('.')) != 3)
        return -1;
    const quint32 bits = mask.toIPv4Address();
    const quint32 inverted = ~bits;
    // Contiguous ones: the inverted mask plus one is a power of two (or zero for /0 wrap).
    if ((inverted & (inverted + 1)) != 0)
        return -1;
    int length = 0;
    for (quint32 b = bits; b & 0x80000000u; b <<= 1)
        ++length;
    return length;
}
