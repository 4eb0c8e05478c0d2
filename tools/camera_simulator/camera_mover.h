#pragma once

#include "camera.h"

#include <QHostAddress>
#include <QList>
#include <QString>

// Moving a camera to another IPv4 address, as a real camera does when its wired settings change:
// every part of the camera (discovery, local API, agent) closes its sockets and listens again on
// the new address, so a new scan finds the camera there and the old address answers no more.
//
// With setManageAddresses(true) (only inside a private network namespace: it changes the host's
// interfaces) the simulator also puts the new address on the interface that held the old one and
// takes the old one away, so cameras can move to addresses the namespace did not have. Without it
// a camera can move only to addresses the host already holds (every 127.x.y.z on loopback);
// elsewhere it is out of reach, as a real camera on a foreign network would be.
namespace CameraMover {

void setManageAddresses(bool manage);

// Every camera that has parts, in the order they were made.
QList<SimulatedCamera *> cameras();

// True when another camera than `camera` holds `address` (wired or Wi-Fi).
bool addressTaken(const SimulatedCamera &camera, const QHostAddress &address);

// Moves the camera to `to` (a no-op when it is there already); `prefixLength` is the network's
// prefix for a managed address. False, with a line on standard error, when a part could not
// listen there.
bool move(SimulatedCamera &camera, const QHostAddress &to, int prefixLength);

// Moves the camera's Wi-Fi interface to `to` (null: the link is down, nothing listens there).
// With managed addresses a new address goes onto the interface of the Wi-Fi address it had, or,
// without one, onto the interface that holds `networkAddress` (the address the Wi-Fi network's
// DHCP server hands out, which the site puts on the interface standing for that network); an
// address put there so is taken away again when the camera leaves it. False, with a line on
// standard error, when a part could not listen there.
bool moveWifi(SimulatedCamera &camera, const QHostAddress &to, int prefixLength,
              const QHostAddress &networkAddress);

// The prefix length of a dotted netmask with contiguous ones ("255.255.255.0" -> 24); -1 when the
// text is no such mask.
int prefixLength(const QString &netmask);

} // namespace CameraMover
