#include "ui_test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The real program's home screen, the camera's information dialog, the restore workflow and its
// admin password box through AT-SPI, as a screen reader reads them and its user types
// (home_atspi.py beside this file walks the tree and synthesizes the keys): in a private D-Bus
// session with the AT-SPI bus, in an empty network namespace of the test's own whose loopback holds
// one simulated camera.
class TestHomeAtspi : public QObject {
    Q_OBJECT

private slots:
    void homeScreenIsNamedAndTellsDisabledControls() {
        if (geteuid() != 0)
            QSKIP("needs root: the program runs in a network namespace of the test's own");
        const QString python = QStringLiteral("/usr/bin/python3");
        const bool pyatspi = QProcess::execute(python, {QStringLiteral("-c"),
                                                        QStringLiteral("import pyatspi")}) == 0;
        const QStringList missing = [&] {
            QStringList list;
            if (!pyatspi)
                list << QStringLiteral("python3-pyatspi");
            if (!QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
                list << QStringLiteral("at-spi2-core");
            if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
                list << QStringLiteral("xvfb");
            if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
                list << QStringLiteral("dbus");
            return list;
        }();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the accessibility walk needs %1 (scripts/bootstrap "
                                            "installs them)")
                                 .arg(missing.join(QStringLiteral(", ")))));

        UiTestSupport::isolateNetwork();
        QVERIFY(UiTestSupport::bringLoopbackUp());
        // The session's services (the secret store the program asks) keep their files here.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(variable), home.path());
        QProcess walk;
        walk.setProcessEnvironment(environment);
        walk.setProcessChannelMode(QProcess::MergedChannels);
        walk.start(QStringLiteral("dbus-run-session"),
                   {QStringLiteral("--"), python,
                    QStringLiteral(NIMBORA_SOURCE_DIR "/tests/integration/home_atspi.py"),
                    QStringLiteral(NIMBORA_ASSISTANT), QStringLiteral(NIMBORA_CAMERA_SIMULATOR)});
        QVERIFY(walk.waitForStarted());
        QVERIFY(walk.waitForFinished(90000));
        const QString said = QString::fromUtf8(walk.readAll());
        QVERIFY2(walk.exitStatus() == QProcess::NormalExit && walk.exitCode() == 0,
                 qPrintable(said));
        qInfo().noquote() << said.trimmed();
    }
};

QTEST_GUILESS_MAIN(TestHomeAtspi)

#include "test_home_atspi_netns.moc"
