// The sign-in's redirect page as a real browser shows it: headless Chromium (Debian's chromium,
// found on PATH) and Python's urllib, in a network namespace holding only loopback, so the browser
// can reach nothing else. The page that says "Authenticated" comes only for the redirect the
// sign-in takes; every other request reads that the sign-in did not complete.

#include "cloud/cloud_sign_in.h"
#include "site_namespace.h"
#include "test_support.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <sched.h>
#include <unistd.h>

namespace {
const QString accepted = QStringLiteral("Authenticated. Please close this website.");
const QString notCompleted = QStringLiteral(
    "The sign-in did not complete. Please return to Nimbora Assistant and try again.");

struct Shown {
    bool ran = false;
    QString title;
    QString text;
};

QString between(const QString &text, const QString &open, const QString &close) {
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf(close, start + open.size());
    return end < 0 ? QString() : text.mid(start + open.size(), end - start - open.size());
}

// What the program shows for `url` (title and paragraph), the program given its arguments and
// printing the page's HTML.
Shown show(const QString &program, QStringList arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    // Run while the test's own event loop answers the requests.
    const bool ended =
        QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000);
    Shown shown;
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
        return shown;
    }
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    shown.ran = process.exitCode() == 0;
    shown.title = between(html, QStringLiteral("<title>"), QStringLiteral("</title>"));
    shown.text = between(html, QStringLiteral("<p>"), QStringLiteral("</p>"));
    if (shown.title.isEmpty())
        qWarning().noquote() << "No page title in:" << html
                             << QString::fromUtf8(process.readAllStandardError()).right(2000);
    return shown;
}

Shown inChromium(const QString &url, const QString &profile) {
    QStringList arguments{"--headless",
                          "--disable-gpu",
                          "--no-first-run",
                          "--disable-background-networking",
                          "--disable-component-update",
                          "--disable-sync",
                          "--user-data-dir=" + profile};
    if (geteuid() == 0)
        arguments << "--no-sandbox";
    arguments << "--dump-dom" << url;
    return show(QStringLiteral("chromium"), arguments);
}

Shown inPython(const QString &url) {
    return show(QStringLiteral("python3"),
                {"-c",
                 "import sys, urllib.request\n"
                 "sys.stdout.write(urllib.request.urlopen(sys.argv[1], timeout=30).read()"
                 ".decode('utf-8'))",
                 url});
}
} // namespace

class TestSignInPageBrowserNetns : public QObject {
    Q_OBJECT

    // A sign-in listening on loopback; its state.
    QString begin(CloudSignIn &signIn) {
        CloudConnection connection;
        connection.host = QStringLiteral("cloud.invalid");
        connection.clientId = QStringLiteral("client");
        connection.redirectPort = 3000;
        const QString address = signIn.begin(connection, RedirectPages());
        return QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("state"));
    }

private slots:
    void initTestCase() {
        if (geteuid() != 0)
            QSKIP("needs root for a network namespace of its own (the browser must reach nothing "
                  "but loopback)");
        QVERIFY2(unshare(CLONE_NEWNET) == 0, "cannot enter a network namespace of its own");
        QVERIFY(SiteNamespace::ip(QStringLiteral("link set lo up")));
    }

    void clients_data() {
        QTest::addColumn<QString>("client");
        QTest::newRow("headless Chromium") << "chromium";
        QTest::newRow("Python urllib") << "python3";
    }
    void clients() {
        QFETCH(QString, client);
        if (QStandardPaths::findExecutable(client).isEmpty())
            QSKIP(
                qPrintable(client + " is not installed: the redirect page is not checked with it"));
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        const auto open = [&](const QString &url) {
            return client == QLatin1String("chromium") ? inChromium(url, profile.path())
                                                       : inPython(url);
        };

        CloudSignIn signIn;
        QSignalSpy redirected(&signIn, &CloudSignIn::redirected);
        const QString state = begin(signIn);
        const QString base = QStringLiteral("http://localhost:3000/oauth/redirect/?");
        // A stray redirect first (ignored), then this sign-in's with an error (which ends it).
        for (const QString &query :
             {QStringLiteral("code=c0de&state=forged"), "error=access_denied&state=" + state}) {
            const Shown shown = open(base + query);
            QVERIFY2(shown.ran, qPrintable(query));
            QCOMPARE(shown.title, QStringLiteral("Nimbora Assistant"));
            QCOMPARE(shown.text, notCompleted);
        }
        // The error redirect ended the sign-in; a fresh one takes the right redirect.
        QTRY_COMPARE(redirected.size(), 1);
        const QString again = begin(signIn);
        const Shown shown = open(base + "code=c0de&state=" + again);
        QVERIFY(shown.ran);
        QCOMPARE(shown.title, QStringLiteral("Nimbora Assistant"));
        QCOMPARE(shown.text, accepted);
        QTRY_COMPARE(redirected.size(), 2);
        QCOMPARE(signIn.code(), QStringLiteral("c0de"));
    }
};

QTEST_GUILESS_MAIN(TestSignInPageBrowserNetns)
#include "test_sign_in_page_browser_netns.moc"
