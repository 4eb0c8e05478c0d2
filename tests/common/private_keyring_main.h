#pragma once

#include "test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace TestSupport {

// Runs the test program again inside a network namespace of its own with its loopback up, in a
// private D-Bus session with an unlocked gnome-keyring whose files live in a temporary home (its
// password is a throwaway: an empty one would make the keyring ask for one through a window).
// Gives the child's exit status; skips (status 0) when not root.
inline int runInPrivateKeyring() {
    if (!isRoot()) {
        std::puts("SKIP: needs root for a private network namespace");
        return 0;
    }
    QTemporaryDir home;
    const QString script = QStringLiteral(
        "ip link set lo up && "
        "printf 'throwaway-test-keyring' | gnome-keyring-daemon --unlock --components=secrets "
        ">/dev/null && exec \"$0\" \"$@\"");
    QStringList arguments = {QStringLiteral("--net"),
                             QStringLiteral("dbus-run-session"),
                             QStringLiteral("--"),
                             QStringLiteral("sh"),
                             QStringLiteral("-c"),
                             script,
                             QCoreApplication::applicationFilePath()};
    arguments += QCoreApplication::arguments().mid(1);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIMBORA_PRIVATE_KEYRING"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("unshare"), arguments);
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

} // namespace TestSupport

// A test main that runs the test class in a private network namespace and keyring (see
// TestSupport::runInPrivateKeyring).
#define NIMBORA_PRIVATE_KEYRING_TEST_MAIN(TestClass)                                               \
    int main(int argc, char *argv[]) {                                                             \
        QCoreApplication app(argc, argv);                                                          \
        if (!qEnvironmentVariableIsSet("NIMBORA_PRIVATE_KEYRING"))                                 \
            return TestSupport::runInPrivateKeyring();                                             \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
