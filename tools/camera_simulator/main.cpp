/*
 * Starts the simulator: it reads the options, builds the list of cameras and starts the chosen
 * parts for each of them. Parts are not named here; each one adds its name and factory to a
 * registry through a CameraPartRegistration object that is constructed before main() runs. main()
 * then walks that registry once per camera, reports on standard output that all have started and
 * enters the event loop. A wrong option or a part that cannot start ends the program with code 2.
 */
#include "camera.h"
#include "camera_mover.h"
#include "ws_discovery.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <deque>
#include <vector>

namespace {
// The list is a local static so that it is built at its first use. Registrations in other source
// files are constructed in an order the language does not fix, and one of them may run before a
// global here would exist.
QList<RegisteredCameraPart> &registry() {
    static QList<RegisteredCameraPart> parts;
    return parts;
}

// Does not return, so callers carry on below it as if the checked condition held. std::exit() does
// not destroy main()'s local objects.
void fail(const QString &message) {
    std::fprintf(stderr, "nimbora-camera-simulator: %s\n", qPrintable(message));
    std::exit(2);
}
} // namespace

CameraPartRegistration::CameraPartRegistration(const char *name, CameraPartFactory factory) {
    registry().append({QString::fromUtf8(name), std::move(factory)});
}

// The order is that of registration, which is also the order in which one camera's parts start.
const QList<RegisteredCameraPart> &cameraParts() {
    return registry();
}

// Simulates N network cameras, each on its own address.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated network cameras."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("cameras"), QStringLiteral("Number of cameras."),
                      QStringLiteral("N"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("first-address"),
                      QStringLiteral("Address of the first camera; the others follow it."),
                      QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.2")});
    parser.addOption({QStringLiteral("config"),
                      QStringLiteral("JSON file: {\"cameras\": [{\"address\", \"name\", \"model\", "
                                     "\"serial\", \"settings\": {...}}]}."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("listen-broadcast"),
                      QStringLiteral("Also receive broadcast probes on the wildcard address (only "
                                     "inside a private network namespace).")});
    parser.addOption({QStringLiteral("manage-addresses"),
                      QStringLiteral("A camera that moves takes its new address onto the "
                                     "interface of its old one (only inside a private network "
                                     "namespace).")});
    parser.addOption(
        {QStringLiteral("parts"),
         QStringLiteral("Only these parts, separated by commas (default: every part)."),
         QStringLiteral("NAMES")});
    parser.process(app);
    // Starts as the full list of names, which serves both as the default choice and for checking
    // the names given to --parts.
    QStringList partNames;
    for (const RegisteredCameraPart &part : cameraParts())
        partNames << part.name;
    if (parser.isSet(QStringLiteral("parts"))) {
        const QStringList wanted =
            parser.value(QStringLiteral("parts")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &name : wanted)
            if (!partNames.contains(name))
                fail(QStringLiteral("unknown part %1 (parts: %2)")
                         .arg(name, partNames.join(QLatin1Char(','))));
        // The list acts as a filter only: neither the order of the names nor a repeated one
        // changes what is started.
        partNames = wanted;
    }
    // These switches must be set before any part starts: the discovery part reads its one in
    // start().
    WsDiscovery::setListenOnWildcard(parser.isSet(QStringLiteral("listen-broadcast")));
    CameraMover::setManageAddresses(parser.isSet(QStringLiteral("manage-addresses")));

    // A deque, because the parts get references to their cameras and adding to its end does not
    // move the elements already there. It is declared before the parts, so that the parts are
    // destroyed first.
    std::deque<SimulatedCamera> cameras;
    // A configuration file takes the place of --cameras and --first-address, which are then not
    // read.
    if (parser.isSet(QStringLiteral("config"))) {
        QFile file(parser.value(QStringLiteral("config")));
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        const QJsonArray list = QJsonDocument::fromJson(file.readAll())
                                    .object()
                                    .value(QStringLiteral("cameras"))
                                    .toArray();
        for (const QJsonValue &value : list) {
            const QJsonObject entry = value.toObject();
            SimulatedCamera camera;
            camera.address = QHostAddress(entry.value(QStringLiteral("address")).toString());
            camera.name = entry.value(QStringLiteral("name")).toString();
            camera.model = entry.value(QStringLiteral("model")).toString();
            camera.serial = entry.value(QStringLiteral("serial")).toString();
            camera.settings = entry.value(QStringLiteral("settings")).toObject();
            // A missing or misspelt address gives an empty QHostAddress, which has no IPv4
            // protocol and ends up here. The other fields may be missing and are then empty.
            if (camera.address.protocol() != QAbstractSocket::IPv4Protocol)
                fail(QStringLiteral("camera without a valid IPv4 address"));
            cameras.push_back(camera);
        }
    } else {
        bool ok = false;
        const int count = parser.value(QStringLiteral("cameras")).toInt(&ok);
        const QHostAddress first(parser.value(QStringLiteral("first-address")));
        if (!ok || count < 1 || first.protocol() != QAbstractSocket::IPv4Protocol)
            fail(QStringLiteral("--cameras needs a positive number and --first-address an IPv4 "
                                "address"));
        for (int i = 0; i < count; ++i) {
            SimulatedCamera camera;
            camera.address = QHostAddress(first.toIPv4Address() + quint32(i));
            camera.name = QStringLiteral("Camera-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            camera.model = QStringLiteral("NC-%1").arg(100 + i % 3 * 100);
            camera.serial = QStringLiteral("SIM%1").arg(100000 + i);
            cameras.push_back(camera);
        }
    }

    std::vector<std::unique_ptr<CameraPart>> parts;
    for (SimulatedCamera &camera : cameras) {
        for (const RegisteredCameraPart &part : cameraParts()) {
            if (!partNames.contains(part.name))
                continue;
            parts.push_back(part.factory(camera));
            // The part is already in the list when it starts. One failure ends the whole program,
            // so "ready" below means that every chosen part of every camera is running.
            if (!parts.back()->start())
                fail(QStringLiteral("%1 of %2 could not start")
                         .arg(part.name, camera.address.toString()));
        }
    }
    std::printf("ready %zu\n", cameras.size());
    // Output to a pipe is buffered, so without the flush a program waiting for this line would not
    // see it while the event loop runs.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
