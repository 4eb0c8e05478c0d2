/*
 * Builds both Debian packages once with CPack, unpacks them side by side in a temporary directory,
 * and lets the later slots inspect the unpacked trees or query the package files. Nothing is
 * installed on the machine: programs, manual pages and metadata are used straight from those
 * trees. The outside tools run through one blocking helper, which folds failures into a status of
 * -1 so that callers compare a single number. The setup slot has to succeed first, because it
 * fills in the paths that the others read.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The Debian packages, made from this build directory by CPack as `--target package` makes them:
// what they hold, what they declare, that lintian finds nothing to warn about, that the desktop
// entry and metainfo validate, that the manual pages say what the programs' help says and that the
// programs installed start.
namespace {
// A status of -1 stands for any run without a normal exit; the output then holds whatever was
// printed before a crash, or a message naming the program.
struct Run {
    int status = -1;
    QString output;
};

// Blocks until the program ends. A program that cannot be started takes the same branch as one
// that overruns, as waitForFinished returns false for both.
Run run(const QString &program, const QStringList &arguments, const QString &workingDir = {}) {
    QProcess process;
    // With stderr merged into the output, failure messages reach the assertions, and exact
    // comparisons also see anything printed as a warning.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    // The limit is two minutes for each run. After the kill, the second wait lets the process end
    // before the QProcess is destroyed.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("%1 did not finish").arg(program)};
    }
    // An exit code means something only after a normal exit, so a crash is mapped to -1 and cannot
    // pass for 0.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}
} // namespace

class TestPackage : public QObject {
    Q_OBJECT

private:
    // Holds the built packages and both unpacked trees, and removes them when the test object is
    // destroyed.
    QTemporaryDir _dir;
    // Path of the user's .deb file, with the tree unpacked from it in the next field; the pair
    // below does the same for the simulators.
    QString _package;
    QString _root;
    QString _simulatorsPackage;
    QString _simulatorsRoot;

    // Asks the user's package alone; the simulators' control data is read by a direct call where
    // it is needed. Trimming drops the newline that ends the value.
    QString control(const QString &field) {
        const Run shown = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), _package, field});
        return shown.output.trimmed();
    }

private slots:
    // Qt Test runs this before the other slots, and a skip or failure here keeps them from running
    // against empty paths.
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("cpack")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
            QSKIP("cpack and dpkg-deb are needed to make the package (scripts/bootstrap)");
        QVERIFY(_dir.isValid());
        const QString config = QStringLiteral(NIMBORA_BUILD_DIR "/CPackConfig.cmake");
        QVERIFY2(QFileInfo::exists(config), "the build directory has no CPack configuration");
        // The -B option sends the packages to the temporary directory, so the search below cannot
        // pick up packages left by an earlier build.
        const Run made =
            run(QStringLiteral("cpack"),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"), config,
                 QStringLiteral("-B"), _dir.filePath(QStringLiteral("out"))},
                QStringLiteral(NIMBORA_BUILD_DIR));
        QVERIFY2(made.status == 0, qPrintable(made.output));
        // The underscore right after the name matters: a file starting with
        // nimbora-assistant-simulators_ has a hyphen there and does not match.
        const QStringList debs = QDir(_dir.filePath(QStringLiteral("out")))
                                     .entryList({QStringLiteral("nimbora-assistant_*.deb")});
        // Exactly one match makes first() valid and the choice unambiguous; QCOMPARE leaves the
        // function on any other count.
        QCOMPARE(debs.size(), 1);
        _package = _dir.filePath(QStringLiteral("out/") + debs.first());
        _root = _dir.filePath(QStringLiteral("root"));
        // Extraction with -x only unpacks files: it runs no maintainer scripts and leaves the
        // system's package database alone, so it needs no root.
        const Run extracted = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), _package, _root});
        QVERIFY2(extracted.status == 0, qPrintable(extracted.output));
        const QStringList simulators =
            QDir(_dir.filePath(QStringLiteral("out")))
                .entryList({QStringLiteral("nimbora-assistant-simulators_*.deb")});
        QCOMPARE(simulators.size(), 1);
        _simulatorsPackage = _dir.filePath(QStringLiteral("out/") + simulators.first());
        _simulatorsRoot = _dir.filePath(QStringLiteral("simulators"));
        const Run unpacked = run(QStringLiteral("dpkg"),
                                 {QStringLiteral("-x"), _simulatorsPackage, _simulatorsRoot});
        QVERIFY2(unpacked.status == 0, qPrintable(unpacked.output));
    }

    void holds_data() {
        // Paths are relative to the package root, without a leading slash, because the test adds
        // the separator.
        QTest::addColumn<QString>("path");
        QTest::newRow("program") << "usr/bin/nimbora-assistant";
        QTest::newRow("command line") << "usr/bin/nimbora-cli";
        QTest::newRow("launcher entry") << "usr/share/applications/nimbora-assistant.desktop";
        QTest::newRow("metainfo") << "usr/share/metainfo/example.nimbora.Assistant.metainfo.xml";
        QTest::newRow("icon 48") << "usr/share/icons/hicolor/48x48/apps/nimbora-assistant.png";
        QTest::newRow("icon 256") << "usr/share/icons/hicolor/256x256/apps/nimbora-assistant.png";
        QTest::newRow("licences") << "usr/share/doc/nimbora-assistant/copyright";
        QTest::newRow("changelog") << "usr/share/doc/nimbora-assistant/changelog.gz";
        QTest::newRow("program's manual page") << "usr/share/man/man1/nimbora-assistant.1.gz";
        QTest::newRow("command line's manual page") << "usr/share/man/man1/nimbora-cli.1.gz";
    }

    void holds() {
        QFETCH(QString, path);
        // QFileInfo::exists follows symbolic links, so a link whose target is absent counts as a
        // missing file.
        QVERIFY2(QFileInfo::exists(_root + QLatin1Char('/') + path), qPrintable(path));
    }

    // The simulators are a package of their own: the user's package holds only what a user runs.
    void simulatorsApart_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("camera simulator")
            << "usr/libexec/nimbora-assistant/nimbora-camera-simulator";
        QTest::newRow("cloud simulator") << "usr/libexec/nimbora-assistant/nimbora-cloud-simulator";
    }

    // Each path is checked in both directions: absent from the user's tree and present in the
    // simulators' tree. A program dropped from both packages therefore fails too.
    void simulatorsApart() {
        QFETCH(QString, path);
        QVERIFY2(!QFileInfo::exists(_root + QLatin1Char('/') + path), qPrintable(path));
        QVERIFY2(QFileInfo::exists(_simulatorsRoot + QLatin1Char('/') + path), qPrintable(path));
        QVERIFY(QFileInfo::exists(_simulatorsRoot +
                                  QStringLiteral("/usr/share/doc/nimbora-assistant-simulators/"
                                                 "copyright")));
        // Nothing of the window program's run time is asked of those who only want simulators.
        const Run depends =
            run(QStringLiteral("dpkg-deb"),
                {QStringLiteral("-f"), _simulatorsPackage, QStringLiteral("Depends")});
        // The shared prefix covers the whole family of QML module packages, such as
        // qml6-module-qtquick, without listing them.
        QVERIFY2(!depends.output.contains(QStringLiteral("qml6-module")),
                 qPrintable(depends.output));
    }

    // Both packages as lintian sees them: no error and no warning (the warnings kept are
    // overridden in the package, each with its reason).
    void lintianFindsNothing_data() {
        QTest::addColumn<bool>("simulators");
        QTest::newRow("nimbora-assistant") << false;
        QTest::newRow("nimbora-assistant-simulators") << true;
    }

    void lintianFindsNothing() {
        QFETCH(bool, simulators);
        if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
            QSKIP("lintian is not installed (scripts/bootstrap)");
        // Naming warning here makes lintian's exit status reflect warnings as well as errors.
        const Run checked = run(QStringLiteral("lintian"),
                                {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                                 simulators ? _simulatorsPackage : _package});
        QStringList findings;
        for (const QString &line : checked.output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
                findings << line;
        // The two conditions back each other up: the status catches a lintian run that broke down
        // without printing a finding, and the list catches findings printed with a status of 0.
        QVERIFY2(checked.status == 0 && findings.isEmpty(), qPrintable(checked.output));
    }

    // The manual pages say what the programs say: every line of nimbora-cli's command pages
    // stands in its manual page as it is, and every option each program's --help names is there.
    void manualPagesFollowTheHelp_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("helpArguments");
        QTest::addColumn<bool>("verbatim");
        QTest::newRow("nimbora-assistant") << "nimbora-assistant" << QStringList{"--help"} << false;
        QTest::newRow("nimbora-cli") << "nimbora-cli" << QStringList{"--help"} << false;
        // The row for wifi, for example, runs "nimbora-cli help wifi". newRow copies its name, so
        // the temporary string behind qPrintable lives long enough.
        for (const char *command : {"agent", "cloud", "discover", "file", "lapi", "logs", "network",
                                    "register", "restore", "sdcard", "wifi"})
            QTest::newRow(qPrintable(QStringLiteral("nimbora-cli %1").arg(command)))
                << "nimbora-cli" << QStringList{"help", command} << true;
    }

    void manualPagesFollowTheHelp() {
        QFETCH(QString, program);
        QFETCH(QStringList, helpArguments);
        QFETCH(bool, verbatim);
        const QString page =
            _root + QStringLiteral("/usr/share/man/man1/") + program + QStringLiteral(".1.gz");
        QVERIFY(QFileInfo::exists(page));
        // With -c the text goes to standard output, which leaves the compressed page in the
        // unpacked tree as it was.
        const Run unpacked = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), page});
        QCOMPARE(unpacked.status, 0);
        // The roff source with its escapes undone, as the text it shows.
        QString manual = unpacked.output;
        // The \e escape has to be undone last. Source text \e- shows as \-, but if \e were
        // replaced first, the resulting \- would be taken for an escape and shrink to a lone
        // hyphen.
        manual.replace(QStringLiteral("\\-"), QStringLiteral("-"))
            .replace(QStringLiteral("\\&"), QString())
            .replace(QStringLiteral("\\e"), QStringLiteral("\\"));
        const Run help = run(_root + QStringLiteral("/usr/bin/") + program, helpArguments);
        QCOMPARE(help.status, 0);
        QVERIFY(!help.output.isEmpty());
        if (verbatim) {
            // Lines are compared whole, with their indentation, but may stand anywhere in the
            // page; blank lines are left out.
            for (const QString &line : help.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                QVERIFY2(manual.contains(line), qPrintable(line));
        }
        // The lookbehind refuses dashes that follow a word character or another dash, so "a--b"
        // and "---x" give no match. A match ends at the first character outside a-z and the
        // hyphen: "--config=FILE" yields "--config".
        static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
        for (const QRegularExpressionMatch &match : option.globalMatch(help.output))
            QVERIFY2(manual.contains(match.captured()), qPrintable(match.captured()));
        // The option pattern cannot pick up a key combination, so this one is looked for
        // separately.
        if (program == QLatin1String("nimbora-assistant"))
            QVERIFY(manual.contains(QStringLiteral("Ctrl+Shift+Alt+P")));
    }

    // What the program needs at run time but does not link: without these it starts to nothing.
    void declares_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("package");
        // The trailing comma ends the package name; without it, qml6-module-qtquick-controls would
        // satisfy this row as well.
        QTest::newRow("Qt Quick") << "Depends"
                                  << "qml6-module-qtquick,";
        QTest::newRow("controls") << "Depends"
                                  << "qml6-module-qtquick-controls,";
        QTest::newRow("file dialogs") << "Depends"
                                      << "qml6-module-qtquick-dialogs,";
        QTest::newRow("platform plugins") << "Depends"
                                          << "qt6-qpa-plugins,";
        // Rows without a comma also accept text after the name, such as a version condition or a
        // longer package name.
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
        // The added comma lets the last entry of a field match like the others: "x,
        // qt6-qpa-plugins" becomes "x, qt6-qpa-plugins,". An entry expected with a comma must
        // carry no version condition, since that would stand between name and comma.
        const QString declared = control(field) + QLatin1Char(',');
        QVERIFY2(declared.contains(package), qPrintable(field + QStringLiteral(": ") + declared));
    }

    void validates_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::newRow("desktop entry") << "desktop-file-validate" << QStringList()
                                       << "usr/share/applications/nimbora-assistant.desktop";
        // The --pedantic option brings out the notes that the test filters below, and --no-net
        // keeps the validator from looking up addresses.
        QTest::newRow("metainfo") << "appstreamcli"
                                  << QStringList{"validate", "--pedantic", "--no-net"}
                                  << "usr/share/metainfo/example.nimbora.Assistant.metainfo.xml";
    }

    void validates() {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed (scripts/bootstrap)")));
        // The file path is appended to this row's own copy of the arguments, so it comes last on
        // the command line.
        const Run checked = run(tool, arguments << _root + QLatin1Char('/') + file);
        QVERIFY2(checked.status == 0, qPrintable(checked.output));
        // Hints and infos pass; errors and warnings do not. Of the pedantic notes only the two
        // about the component id pass, answered in the metainfo file: its reverse domain is the
        // project's placeholder domain under ".example", its last part capitalised.
        QVERIFY2(!checked.output.contains(QStringLiteral("error"), Qt::CaseInsensitive) &&
                     !checked.output.contains(QStringLiteral("warning"), Qt::CaseInsensitive),
                 qPrintable(checked.output));
        // Lines marked "I: " are held to the same two exceptions as those marked "P: ".
        for (const QString &line : checked.output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("P: ")) || line.startsWith(QLatin1String("I: ")))
                QVERIFY2(line.contains(QLatin1String("cid-contains-uppercase-letter")) ||
                             line.contains(QLatin1String("cid-maybe-not-rdns")),
                         qPrintable(line));
        // Every address in the metainfo is under the placeholder domain: none reaches a real host.
        if (file.endsWith(QLatin1String(".xml"))) {
            QFile metainfo(_root + QLatin1Char('/') + file);
            QVERIFY(metainfo.open(QIODevice::ReadOnly));
            static const QRegularExpression url(QStringLiteral("https?://([^/<\"]+)"));
            int addresses = 0;
            for (const QRegularExpressionMatch &match :
                 url.globalMatch(QString::fromUtf8(metainfo.readAll()))) {
                ++addresses;
                QVERIFY2(match.captured(1).endsWith(QLatin1String(".nimbora.example")),
                         qPrintable(match.captured()));
            }
            // Without this count, a metainfo file in which the pattern found nothing would pass
            // with no address checked.
            QVERIFY(addresses > 0);
        }
    }

    // The installed programs start and tell their version; run in an empty network namespace,
    // so that nothing they might do reaches a network.
    void programsStart_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        // The version is joined in at compile time, so a packaged program that reports another
        // version than this test was built with fails.
        QTest::newRow("program") << "usr/bin/nimbora-assistant"
                                 << "Nimbora Assistant " NIMBORA_VERSION;
        QTest::newRow("command line") << "usr/bin/nimbora-cli"
                                      << "nimbora-cli " NIMBORA_VERSION;
    }

    void programsStart() {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        // Root can create a network namespace directly; other users need -r as well, which first
        // makes a user namespace where they are mapped to root.
        const QStringList isolation =
            geteuid() == 0 ? QStringList{QStringLiteral("-n")} : QStringList{QStringLiteral("-rn")};
        // The "--" ends unshare's own options, so --version goes to the program under test.
        const Run started =
            run(QStringLiteral("unshare"),
                isolation + QStringList{QStringLiteral("--"), _root + QLatin1Char('/') + program,
                                        QStringLiteral("--version")});
        // Refusals by unshare carry its name in the merged output and lead to a skip. A missing
        // unshare does too, because run() puts the program's name in its message.
        if (started.status != 0 && started.output.contains(QStringLiteral("unshare")))
            QSKIP(qPrintable(QStringLiteral("no network namespace here: ") + started.output));
        QCOMPARE(started.status, 0);
        // The whole output must be the version line; any extra line, even on stderr, fails the
        // test.
        QCOMPARE(started.output.trimmed(), expected);
    }
};

// No display is needed: the test itself uses only a core application, and the window program runs
// as a child process.
QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
