#pragma once

// A main() for the cloud window tests: an empty network namespace whose loopback is up (the cloud
// simulator and the redirect listener live there), then the application on the offscreen platform.

#include "ui_test_support.h"

#include <QProcess>

#define NIMBORA_CLOUD_UI_TEST_MAIN(TestClass)                                                      \
    Q_IMPORT_QML_PLUGIN(NimboraPlugin)                                                             \
    int main(int argc, char *argv[]) {                                                             \
        UiTestSupport::isolateNetwork();                                                           \
        if (QProcess::execute(QStringLiteral("ip"),                                                \
                              {QStringLiteral("link"), QStringLiteral("set"),                      \
                               QStringLiteral("lo"), QStringLiteral("up")}) != 0) {                \
            std::fputs("cannot bring up the loopback of the test namespace\n", stderr);            \
            return 1;                                                                              \
        }                                                                                          \
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");                                            \
        QGuiApplication app(argc, argv);                                                           \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
