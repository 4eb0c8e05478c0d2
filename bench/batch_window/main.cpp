// "Register selected…" of N cameras of the sandbox, from the window's dialog, as the Local tab
// opens it (its real QML, its state and the shared batch engine), timed from "Register" to the
// summary: the measurement beside `register --csv` of bench/register_run.sh --window. The cloud
// sign-in is the one `nimbora-cli cloud login` stored in the sandbox's keyring.
//
//     nimbora-batch-window --cameras N --first I --project PROJECT
//
// The cameras are those of register_run.sh: addresses from NIMBORA_SANDBOX_FIRST_CAMERA + I on,
// serial numbers BENCH<index>, names "Camera <index>". 20 ms before "Register" it sends one
// datagram to 127.0.0.1:3702, where event_loop_stalls.c (preloaded) starts its window; at the
// summary it prints "batch window: ..." and ends with SIGINT, which makes the probe report.
#include "cloud/redid_ave_api_caller.h"
#include "cloud/token_store.h"
#include "uis/app/app_states.h"
#include "uis/local/register_selected_dialog.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QUdpSocket>

#include <QCoroTask>

#include <csignal>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(NimboraPlugin)

namespace {
Q_LOGGING_CATEGORY(lc, "batch_window")

QString option(const QStringList &arguments, const QString &name, const QString &fallback) {
    const qsizetype at = arguments.indexOf(name);
    return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}
} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int cameras =
        option(arguments, QStringLiteral("--cameras"), QStringLiteral("100")).toInt();
    const int first = option(arguments, QStringLiteral("--first"), QStringLiteral("1")).toInt();
    const QString project = option(arguments, QStringLiteral("--project"), QString());
    const QHostAddress firstAddress(qEnvironmentVariable("NIMBORA_SANDBOX_FIRST_CAMERA"));
    if (cameras < 1 || cameras > 1000 || project.isEmpty() || firstAddress.isNull()) {
        std::fprintf(stderr, "usage: nimbora-batch-window --cameras N --first I --project P "
                             "(inside the sandbox)\n");
        return 2;
    }
    QVariantList devices;
    for (int i = first; i < first + cameras; ++i)
        devices.append(QVariant::fromValue(
            Device{QHostAddress(firstAddress.toIPv4Address() + quint32(i)).toString(),
                   QStringLiteral("Camera %1").arg(i), QStringLiteral("NC-2100"),
                   QStringLiteral("BENCH%1").arg(i, 5, 10, QLatin1Char('0'))}));

    RedidAveAPICaller cloud(std::make_shared<KeychainTokenStore>());
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                    "ApplicationWindow { width: 1024; height: 720; visible: true\n"
                    "  Material.theme: Material.Light }");
    if (engine.rootObjects().size() != 1)
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QQmlComponent component(&engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Nimbora/RegisterSelectedDialog.qml")));
    QObject *dialog = nullptr;
    RegisterSelectedDialogState *state = nullptr;
    QElapsedTimer timer;
    QUdpSocket marker;

    [&]() -> QCoro::Task<> {
        co_await cloud.load();
        CommonState &common = AppStates::commonStateProvider();
        common.setLoggedIn(true);
        common.setCurrentProjectID(project);
        dialog = component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(window->contentItem())},
             {QStringLiteral("devices"), devices},
             {QStringLiteral("cloudClient"), QVariant::fromValue(&cloud)}});
        if (!dialog) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            QCoreApplication::exit(1);
            co_return;
        }
        state = dialog->property("dialogState").value<RegisterSelectedDialogState *>();
        QObject::connect(state, &RegisterSelectedDialogState::stepChanged, &app, [&] {
            using Step = RegisterSelectedDialogState::Step;
            if (state->step() == Step::choosing) {
                if (state->passwordNeeded())
                    state->setAdminPassword(QStringLiteral("admin"));
                // The probe's window starts here.
                // The probe's window starts in a turn of its own, once the table is laid out, and
                // "Register" comes in the next: the window holds the batch and nothing before it.
                QTimer::singleShot(0, &app, [&] {
                    // An IPv4 socket: the probe looks for an AF_INET destination.
                    marker.bind(QHostAddress::LocalHost, 0);
                    marker.writeDatagram("mark", QHostAddress::LocalHost, 3702);
                    QTimer::singleShot(20, &app, [&] {
                        timer.start();
                        state->registerCameras();
                    });
                });
            } else if (state->step() == Step::done || state->step() == Step::showingError) {
                int registered = 0;
                for (const auto &row : state->rowsConst())
                    registered += row.state == RegisterSelectedRows::RowState::registered ? 1 : 0;
                std::fprintf(stderr, "batch window: %d cameras, %d registered; wall %.2f s\n",
                             cameras, registered, timer.elapsed() / 1000.0);
                std::fflush(stderr);
                std::raise(SIGINT);
                QCoreApplication::quit();
            }
        });
        QMetaObject::invokeMethod(dialog, "open");
        qCDebug(lc) << "dialog open";
    }();
    return app.exec();
}
