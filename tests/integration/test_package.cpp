/*
 * Builds a Debian package once with cpack, unpacks it into a temporary folder, and lets
 * table-driven tests inspect the result. The setup step stores the package path and the unpacked
 * root; later tests read the control fields from the former and the installed files from the
 * latter, so they depend on the setup having passed. External tools go through one helper that
 * returns an exit status with the combined output. A missing tool leads to a skip, while a tool
 * that reports a problem fails the test.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The Debian package, made from this build directory by CPack as `--target package` makes it:
// what it holds, what it declares, that its desktop entry and metainfo validate and that the
// programs it installs start.
namespace {
// A status of -1 covers every run without a usable exit code: not started, timed out or crashed.
struct Run {
    int status = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments, const QString &workingDir = {}) {
    QProcess process;
    // Standard error joins the output because callers search it for messages of the validators and
    // of unshare, and print it when a check fails.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    // This also returns false when the program could not be started, so a missing executable gives
    // the same "did not finish" result as a timeout after two minutes.
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Waits for the killed child to be gone, so that the QProcess is not destroyed while it
        // still runs.
        process.waitForFinished();
        return {-1, QStringLiteral("%1 did not finish").arg(program)};
    }
    // The exit code means something only after a normal exit; a crash is turned into -1 so that it
    // cannot pass for 0.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}
} // namespace

class TestPackage : public QObject {
    Q_OBJECT

private:
    // Holds the package and the unpacked tree, and removes both when the test object is destroyed.
    QTemporaryDir _dir;
    QString _package;
    QString _root;

    QString control(const QString &field) {
        const Run shown = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), _package, field});
        return shown.output.trimmed();
    }

private slots:
    void initTestCase() {
        // A skip raised in initTestCase skips the whole test class, so no test runs with an empty
        // _package or _root.
        if (QStandardPaths::findExecutable(QStringLiteral("cpack")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
            QSKIP("cpack and dpkg-deb are needed to make the package (scripts/bootstrap)");
        QVERIFY(_dir.isValid());
        const QString config = QStringLiteral(NIMBORA_BUILD_DIR "/CPackConfig.cmake");
        QVERIFY2(QFileInfo::exists(config), "the build directory has no CPack configuration");
        // The -B option sends cpack's results to the temporary folder, so packages already lying
        // in the build directory are not picked up below.
        const Run made =
            run(QStringLiteral("cpack"),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"), config,
                 QStringLiteral("-B"), _dir.filePath(QStringLiteral("out"))},
                QStringLiteral(NIMBORA_BUILD_DIR));
        QVERIFY2(made.status == 0, qPrintable(made.output));
        const QStringList debs = QDir(_dir.filePath(QStringLiteral("out")))
                                     .entryList({QStringLiteral("nimbora-assistant_*.deb")});
        // The pattern leaves version and architecture open, so exactly one match is required
        // before first() is used.
        QCOMPARE(debs.size(), 1);
        _package = _dir.filePath(QStringLiteral("out/") + debs.first());
        _root = _dir.filePath(QStringLiteral("root"));
        // Unpacks the files only: nothing is registered as installed, no maintainer scripts run
        // and root is not needed.
        const Run extracted = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), _package, _root});
        QVERIFY2(extracted.status == 0, qPrintable(extracted.output));
    }

    void holds_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("program") << "usr/bin/nimbora-assistant";
        QTest::newRow("command line") << "usr/bin/nimbora-cli";
        QTest::newRow("launcher entry") << "usr/share/applications/nimbora-assistant.desktop";
        QTest::newRow("metainfo") << "usr/share/metainfo/example.nimbora.Assistant.metainfo.xml";
        QTest::newRow("icon 48") << "usr/share/icons/hicolor/48x48/apps/nimbora-assistant.png";
        QTest::newRow("icon 256") << "usr/share/icons/hicolor/256x256/apps/nimbora-assistant.png";
        QTest::newRow("licences") << "usr/share/doc/nimbora-assistant/copyright";
    }

    void holds() {
        QFETCH(QString, path);
        // For a symbolic link this checks the target, so a dangling link counts as missing.
        QVERIFY2(QFileInfo::exists(_root + QLatin1Char('/') + path), qPrintable(path));
    }

    // What the program needs at run time but does not link: without these it starts to nothing.
    void declares_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("package");
        // The trailing comma ends the name: without it "qml6-module-qtquick" would also be found
        // inside "qml6-module-qtquick-controls". Rows without a comma accept whatever follows,
        // such as a version in "libssl3 (>= 3.0)".
        QTest::newRow("Qt Quick") << "Depends"
                                  << "qml6-module-qtquick,";
        QTest::newRow("controls") << "Depends"
                                  << "qml6-module-qtquick-controls,";
        QTest::newRow("file dialogs") << "Depends"
                                      << "qml6-module-qtquick-dialogs,";
        QTest::newRow("platform plugins") << "Depends"
                                          << "qt6-qpa-plugins,";
        QTest::newRow("Japanese fonts") << "Depends"
                                        << "fonts-noto-cjk";
        QTest::newRow("keychain (linked)") << "Depends"
                                           << "libqt6keychain1";
        QTest::newRow("QCoro (linked)") << "Depends"
                                        << "libqcoro6core0";
        QTest::newRow("cipher library (loaded at first use)") << "Depends"
                                                              << "libssl3";
        QTest::newRow("desktop file dialog") << "Recommends"
                                             << "qt6-gtk-platformtheme,";
        QTest::newRow("portal file chooser") << "Recommends"
                                             << "qt6-xdgdesktopportal-platformtheme,";
    }

    void declares() {
        QFETCH(QString, field);
        QFETCH(QString, package);
        // The added comma lets the last entry of the field match too: "a, b" becomes "a, b,", in
        // which "b," is found.
        const QString declared = control(field) + QLatin1Char(',');
        QVERIFY2(declared.contains(package), qPrintable(field + QStringLiteral(": ") + declared));
    }

    void validates_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::newRow("desktop entry") << "desktop-file-validate" << QStringList()
                                       << "usr/share/applications/nimbora-assistant.desktop";
        // With --no-net the validator does not check the links in the metainfo, so the result does
        // not depend on a connection.
        QTest::newRow("metainfo") << "appstreamcli" << QStringList{"validate", "--no-net"}
                                  << "usr/share/metainfo/example.nimbora.Assistant.metainfo.xml";
    }

    void validates() {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        // Skips this row only; the other validator still runs.
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed (scripts/bootstrap)")));
        const Run checked = run(tool, arguments << _root + QLatin1Char('/') + file);
        QVERIFY2(checked.status == 0, qPrintable(checked.output));
        // Hints and infos pass; errors and warnings do not.
        QVERIFY2(!checked.output.contains(QStringLiteral("error"), Qt::CaseInsensitive) &&
                     !checked.output.contains(QStringLiteral("warning"), Qt::CaseInsensitive),
                 qPrintable(checked.output));
    }

    // The installed programs start and tell their version; run in an empty network namespace,
    // so that nothing they might do reaches a network.
    void programsStart_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        QTest::newRow("program") << "usr/bin/nimbora-assistant"
                                 << "Nimbora Assistant " NIMBORA_VERSION;
        QTest::newRow("command line") << "usr/bin/nimbora-cli"
                                      << "nimbora-cli " NIMBORA_VERSION;
    }

    void programsStart() {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        // Making a network namespace needs privileges. An ordinary user gets them from -r, which
        // also creates a user namespace and maps the user to root there.
        const QStringList isolation =
            geteuid() == 0 ? QStringList{QStringLiteral("-n")} : QStringList{QStringLiteral("-rn")};
        const Run started =
            run(QStringLiteral("unshare"),
                isolation + QStringList{QStringLiteral("--"), _root + QLatin1Char('/') + program,
                                        QStringLiteral("--version")});
        // Messages from unshare itself carry its name, which tells a refused namespace from a
        // program that fails to start; the latter goes on to the comparison below.
        if (started.status != 0 && started.output.contains(QStringLiteral("unshare")))
            QSKIP(qPrintable(QStringLiteral("no network namespace here: ") + started.output));
        QCOMPARE(started.status, 0);
        // The whole output must match, so even one extra warning on standard error fails the row.
        QCOMPARE(started.output.trimmed(), expected);
    }
};

// The test itself needs no display, as it only starts other processes.
QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
