#pragma once

// A "site" network namespace joined to this test process by a veth link, for end-to-end tests on
// networks of their own: the process moves into a namespace of its own first (it becomes the PC),
// then makes the site with the given addresses on its end of the link; the site goes with the
// object. Needs root and iproute2 (available() tells, with the reason to skip).

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <sched.h>
#include <unistd.h>

class SiteNamespace {
public:
    // Why the test cannot make namespaces here, or empty when it can.
    static QString unavailable() {
        if (geteuid() != 0)
            return QStringLiteral("needs root to make network namespaces; run the tests as root "
                                  "to include it");
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
            return QStringLiteral("needs the ip command (iproute2)");
        return {};
    }

    // "ip ARGUMENTS" (split at blanks); true when it worked, else a warning names the command.
    static bool ip(const QString &arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("ip"), arguments.split(QLatin1Char(' ')));
        if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0)
            return true;
        qWarning() << "failed: ip" << arguments;
        return false;
    }

    // The PC's end of the link gets pcAddress (with its prefix, "10.34.0.1/24"), the site's end
    // the siteAddresses ("10.34.0.10/24", …). Check made() before use.
    SiteNamespace(const QString &pcAddress, const QStringList &siteAddresses)
        : _name(QStringLiteral("nimbora-t%1-site").arg(QCoreApplication::applicationPid())) {
        // Before any socket: from here on this process is the PC on networks of its own.
        if (unshare(CLONE_NEWNET) != 0 || !ip(QStringLiteral("link set lo up")) ||
            !ip(QStringLiteral("netns add ") + _name))
            return;
        _added = true;
        const QString pcLink = SiteNamespace::pcLink();
        const QString siteLink = QStringLiteral("s%1").arg(QCoreApplication::applicationPid());
        bool ok = ip(QStringLiteral("-n %1 link set lo up").arg(_name)) &&
                  ip(QStringLiteral("link add name %1 type veth peer name %2 netns %3")
                         .arg(pcLink, siteLink, _name)) &&
                  ip(QStringLiteral("addr add %1 dev %2").arg(pcAddress, pcLink)) &&
                  ip(QStringLiteral("link set %1 up").arg(pcLink));
        for (const QString &address : siteAddresses)
            ok = ok && ip(QStringLiteral("-n %1 addr add %2 dev %3").arg(_name, address, siteLink));
        _made = ok && ip(QStringLiteral("-n %1 link set %2 up").arg(_name, siteLink));
    }
    ~SiteNamespace() {
        if (_added)
            ip(QStringLiteral("netns del ") + _name);
    }
    SiteNamespace(const SiteNamespace &) = delete;
    SiteNamespace &operator=(const SiteNamespace &) = delete;

    bool made() const { return _made; }
    // The PC's end of the link (for routes through it, such as the multicast group's).
    static QString pcLink() {
        return QStringLiteral("p%1").arg(QCoreApplication::applicationPid());
    }
    // Runs a program inside the site: {"ip", "netns", "exec", name}.
    QStringList prefix() const {
        return {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), _name};
    }

private:
    QString _name;
    bool _added = false;
    bool _made = false;
};
