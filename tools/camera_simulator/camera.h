#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// One simulated network camera, on its own IPv4 address.
struct SimulatedCamera {
    QHostAddress address;
    // The Wi-Fi interface's address while its link is up (null: no link), where the camera's
    // parts listen too, as a camera with two interfaces does (camera_mover.h).
    QHostAddress wifiAddress;
    QString name;
    QString model;
    QString serial;
    // How the camera's parts behave (answer delays, misbehaviours, ...), from the configuration's
    // "settings" object; parts read it on every request, so a change takes effect at once.
    QJsonObject settings;
    // What the camera holds now (users, registration, ...), for tests to read back.
    QJsonObject state;
};

// A protocol server of a camera (WS-Discovery answers, local HTTP API, cloud agent, ...). Each
// part registers a factory; the simulator makes one of every part for every camera.
class CameraPart : public QObject {
public:
    explicit CameraPart(SimulatedCamera &camera);
    ~CameraPart() override;
    // Starts listening; false (with a message on standard error) when it cannot.
    virtual bool start() = 0;
    // Listens again on the camera's address after the camera moved (camera_mover.h); false (with
    // a message on standard error) when it cannot. Parts without sockets keep the default.
    virtual bool rebind() { return true; }
    // The same for the Wi-Fi address: listen there while the camera has one (and nowhere else on
    // that interface).
    virtual bool rebindWifi() { return true; }
    SimulatedCamera &simulatedCamera() const { return camera; }

protected:
    SimulatedCamera &camera;
};

using CameraPartFactory = std::function<std::unique_ptr<CameraPart>(SimulatedCamera &)>;

struct CameraPartRegistration {
    CameraPartRegistration(const char *name, CameraPartFactory factory);
};

struct RegisteredCameraPart {
    QString name;
    CameraPartFactory factory;
};
const QList<RegisteredCameraPart> &cameraParts();
