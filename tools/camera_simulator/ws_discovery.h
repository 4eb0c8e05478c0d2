#pragma once

#include "camera.h"

#include <QByteArray>
#include <QString>

// The cameras' WS-Discovery part: each camera answers the standard and the vendor probe with a
// ProbeMatch from its own address to the prober's address and port.
//
// Each camera listens on its own address, port 3702, for probes sent to it directly, and on its
// Wi-Fi address too while it has one (SimulatedCamera::wifiAddress). Probes sent to
// a broadcast address reach only a socket bound to the wildcard address; with
// setListenOnWildcard(true) (only inside a private network namespace) one shared socket receives
// them, reads the datagram's destination and receiving interface, and hands the probe to every
// camera whose address is on that interface (or to the one camera it was sent to). That socket also
// joins the WS-Discovery multicast group 239.255.255.250 on the interfaces that hold cameras, so
// multicast probes of any WS-Discovery client are answered as a camera answers them.
//
// Per-camera settings (the configuration's "settings" object, read on every probe):
//   discoveryDelayMs      answer delay in milliseconds (scaled by NIMBORA_TIME_SCALE), default 0
//   discoverySilent       true: never answer
//   discoveryProbeKinds   "both" (default), "standard" or "vendor": which probes are answered
//   discoveryNoSerial     true: no serial scope in the answer
//   discoveryPercentName  true: the name scope is percent-encoded ("Front door" -> Front%20door)
//   discoverySerialLast   true/false: the serial scope is the last of its element; by default it is
//                         for cameras whose address ends in an odd number
namespace WsDiscovery {

constexpr quint16 port = 3702;
// The WS-Discovery multicast group, joined with setListenOnWildcard(true).
constexpr const char *multicastGroup = "239.255.255.250";

void setListenOnWildcard(bool listen);

enum class ProbeKind { None, Standard, Vendor };

// What kind of probe a datagram is, and its message id as written (the answer's RelatesTo).
ProbeKind probeKind(const QByteArray &datagram);
// Whether a probe asks for a device that a camera is: no Types, or a Types list naming
// NetworkVideoTransmitter or Device (in any namespace prefix).
bool asksForCamera(const QByteArray &datagram);
QString messageId(const QByteArray &datagram);

// The ProbeMatch that this camera sends in answer to a probe with the given message id.
QByteArray probeMatch(const SimulatedCamera &camera, const QString &relatesTo);
// The same sent from `from` (the camera's Wi-Fi address, for a probe that came in there): the
// same endpoint, the service address of that interface.
QByteArray probeMatch(const SimulatedCamera &camera, const QString &relatesTo,
                      const QHostAddress &from);

} // namespace WsDiscovery
