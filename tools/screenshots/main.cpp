// Renders one screenshot: opens the real main window in the chosen language and size, lets a scene
// file put it into the state to show, waits until the scene is ready and the window has settled,
// and saves the window's picture as PNG.
//
//   nimbora-screenshots --scene FILE.qml --lang en|ja --size 1024x720 --out FILE.png
//
// scripts/screenshots runs it once per scene, language and size, under Xvfb in an empty network
// namespace. See README.md for how a scene is written. Exit status 3: the scene needs the sandbox
// (scripts/sandbox) and was not run inside it.

#include "l10n/app_localizations.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(NimboraPlugin)

namespace {
int fail(const QString &message) {
    std::fprintf(stderr, "nimbora-screenshots: %s\n", qPrintable(message));
    return 1;
}

void waitMs(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Nimbora Assistant"));
    QGuiApplication::setApplicationVersion(QStringLiteral(NIMBORA_VERSION));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("scene"), QStringLiteral("Scene file (QML)."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("lang"), QStringLiteral("en or ja."),
                      QStringLiteral("language"), QStringLiteral("en")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Window size, WIDTHxHEIGHT."),
                      QStringLiteral("size"), QStringLiteral("1024x720")});
    parser.addOption(
        {QStringLiteral("out"), QStringLiteral("PNG file to write."), QStringLiteral("file")});
    parser.process(app);

    const QString scenePath = parser.value(QStringLiteral("scene"));
    const QString outPath = parser.value(QStringLiteral("out"));
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    if (scenePath.isEmpty() || outPath.isEmpty() || size.size() != 2)
        return fail(QStringLiteral("--scene, --out and --size WIDTHxHEIGHT are needed"));
    const int width = size[0].toInt();
    const int height = size[1].toInt();
    if (width <= 0 || height <= 0)
        return fail(QStringLiteral("bad --size"));

    QQuickStyle::setStyle(QStringLiteral("Material"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    const QString language = parser.value(QStringLiteral("lang"));
    try {
        AppLocalizations::setCurrent(language);
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8(error.what()));
    }
    QLocale::setDefault(QLocale(language));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Nimbora/App.qml")));
    if (engine.rootObjects().isEmpty())
        return fail(QStringLiteral("the main window did not load"));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return fail(QStringLiteral("the main window is not a window"));
    window->resize(width, height);
    window->show();

    QQmlComponent component(&engine, QUrl::fromLocalFile(QFileInfo(scenePath).absoluteFilePath()));
    if (component.isError())
        return fail(component.errorString());
    std::unique_ptr<QObject> scene(component.createWithInitialProperties(
        {{QStringLiteral("window"), QVariant::fromValue(window)}}));
    if (!scene)
        return fail(component.errorString());

    // Scenes that show simulated cameras or a simulated cloud need the sandbox's namespaces.
    if (scene->property("needsSandbox").toBool() &&
        qEnvironmentVariableIsEmpty("NIMBORA_SANDBOX_PC"))
        return 3;

    waitMs(300); // the window's first frames
    if (scene->metaObject()->indexOfMethod("prepare()") >= 0)
        QMetaObject::invokeMethod(scene.get(), "prepare");

    // A scene may hold "ready" false while it works through its steps.
    QDeadlineTimer deadline(20000);
    while (scene->property("ready").isValid() && !scene->property("ready").toBool()) {
        if (deadline.hasExpired())
            return fail(QStringLiteral("the scene did not become ready"));
        waitMs(20);
    }
    const QVariant settle = scene->property("settleMs");
    waitMs(settle.isValid() ? settle.toInt() : 700);

    const QImage picture = window->grabWindow();
    if (picture.isNull())
        return fail(QStringLiteral("the window could not be grabbed"));
    if (!picture.save(outPath, "PNG"))
        return fail(QStringLiteral("cannot write ") + outPath);
    return 0;
}
