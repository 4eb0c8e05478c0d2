#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/local/local_devices_model.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

// Demonstration mode as `scripts/run --demo` starts it (tools/demo/run): the program comes up in
// the demonstration site's private network, says in its title that it is a demonstration, and its
// Local tab lists the demonstration cameras. The test runs itself as the command inside the
// demonstration sandbox ("--inside-demo"), where it opens the real main window.
using namespace UiTestSupport;

namespace {
const QString kInside = QStringLiteral("--inside-demo");

// Inside the sandbox: the main window, its Local tab's first scan, then one line per camera
// ("camera ADDRESS NAME") and the window's title ("title TEXT") on standard output.
int runInside(int argc, char *argv[]) {
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QGuiApplication app(argc, argv);
    AppLocalizations::setCurrent(QStringLiteral("en"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Nimbora/App.qml")));
    if (engine.rootObjects().size() != 1)
        return 10;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    auto *tab = find<QObject>(window, QStringLiteral("localTab"));
    LocalDevicesModel *model = nullptr;
    // The first scan lasts five (scaled) seconds; every camera answers well within it.
    const bool listed = waitFor(
        [&] {
            QObject *content = tab ? tab->property("item").value<QObject *>() : nullptr;
            QObject *state =
                content ? content->property("contentState").value<QObject *>() : nullptr;
            model = state ? state->property("model").value<LocalDevicesModel *>() : nullptr;
            return model && model->count() >= 12 && !state->property("scanning").toBool();
        },
        60000);
    std::printf("title %s\n", qPrintable(window->title()));
    if (model)
        for (const LocalDevicesModel::Row &row : model->rows())
            std::printf("camera %s %s\n", qPrintable(row.device.ipAddress),
                        qPrintable(row.device.deviceName));
    std::fflush(stdout);
    return listed ? 0 : 11;
}
} // namespace

class TestDemoNetns : public QObject {
    Q_OBJECT

private slots:
    // Without root there is no private network: one line says so and how to start the demo.
    void withoutRootSaysHowToRunIt_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("scripts/run --demo") << "scripts/run" << QStringList{"--demo"};
        QTest::newRow("tools/demo/run") << "tools/demo/run" << QStringList();
    }

    void withoutRootSaysHowToRunIt() {
        QFETCH(QString, script);
        QFETCH(QStringList, arguments);
        QProcess demo;
        const QString path = QStringLiteral(NIMBORA_SOURCE_DIR "/") + script;
        if (geteuid() == 0)
            demo.start(QStringLiteral("setpriv"),
                       QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                   QStringLiteral("--clear-groups"), path} +
                           arguments);
        else
            demo.start(path, arguments);
        QVERIFY(demo.waitForFinished(60000));
        QCOMPARE(demo.exitCode(), 1);
        QCOMPARE(demo.readAllStandardOutput(), QByteArray());
        const QString said = QString::fromUtf8(demo.readAllStandardError());
        QCOMPARE(said.count(QLatin1Char('\n')), 1);
        QVERIFY2(said.contains(QStringLiteral("needs root")) &&
                     said.contains(QStringLiteral("sudo -E scripts/run --demo")),
                 qPrintable(said));
    }

    void localTabListsTheDemonstrationCameras() {
        if (geteuid() != 0)
            QSKIP("needs root: demonstration mode runs in network namespaces");
        QFile site(QStringLiteral(NIMBORA_SOURCE_DIR "/tools/demo/site.json"));
        QVERIFY(site.open(QIODevice::ReadOnly));
        QStringList expected;
        const QJsonArray cameras = QJsonDocument::fromJson(site.readAll())
                                       .object()
                                       .value(QStringLiteral("cameras"))
                                       .toArray();
        for (const auto &camera : cameras)
            expected << QStringLiteral("camera %1 %2")
                            .arg(camera.toObject().value(QStringLiteral("address")).toString(),
                                 camera.toObject().value(QStringLiteral("name")).toString());
        QCOMPARE(expected.size(), 12);

        QProcess demo;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Discovery inside the sandbox goes out on its own private link, as the program's does.
        environment.remove(QStringLiteral("NIMBORA_DISCOVERY_BIND"));
        environment.remove(QStringLiteral("NIMBORA_DISCOVERY_TO"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("NIMBORA_TIME_SCALE"), QStringLiteral("0.3"));
        demo.setProcessEnvironment(environment);
        demo.start(QStringLiteral(NIMBORA_SOURCE_DIR "/tools/demo/run"),
                   {QStringLiteral("--camera-simulator"), QStringLiteral(NIMBORA_CAMERA_SIMULATOR),
                    QStringLiteral("--cloud-simulator"), QStringLiteral(NIMBORA_CLOUD_SIMULATOR),
                    QStringLiteral("--"), QCoreApplication::applicationFilePath(), kInside});
        QVERIFY(demo.waitForFinished(240000));
        const QString output = QString::fromUtf8(demo.readAllStandardOutput());
        const QString errors = QString::fromUtf8(demo.readAllStandardError());
        QVERIFY2(demo.exitCode() == 0, qPrintable(output + errors));

        QStringList listed;
        for (const QString &line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("camera ")))
                listed << line;
        // The Local tab's order: by address.
        std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
            return a.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('.'), 3).toInt() <
                   b.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('.'), 3).toInt();
        });
        QCOMPARE(listed, expected);
        QVERIFY2(output.contains(QStringLiteral("title Nimbora Assistant (demonstration)")),
                 qPrintable(output));
    }
};

Q_IMPORT_QML_PLUGIN(NimboraPlugin)
int main(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i)
        if (kInside == QLatin1String(argv[i]))
            return runInside(argc, argv);
    QCoreApplication app(argc, argv);
    TestDemoNetns test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_demo_netns.moc"
