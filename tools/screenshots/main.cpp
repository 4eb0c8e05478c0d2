// Renders one screenshot: opens the real main window in the chosen language and size, lets a scene
// file put it into the state to show, waits until the scene is ready and the window has settled,
// and saves the window's picture as PNG.
//
//   nimbora-screenshots --scene SCENE --lang en|ja --size 1024x720 --out FILE.png
//   nimbora-screenshots --list TABLE.json
//
// SCENE is a scene file (FILE.qml) or a row of a table of scenes (TABLE.json#NAME); --list prints
// the names of a table's scenes, one a line.
//
// scripts/screenshots runs it once per scene, language and size, under Xvfb in an empty network
// namespace. See README.md for how a scene is written, in a file of its own or as a row of a
// table. Exit status 3: the scene needs the sandbox (scripts/sandbox) and was not run inside it.

#include "l10n/app_localizations.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

Q_IMPORT_QML_PLUGIN(NimboraPlugin)

namespace {
int fail(const QString &message) {
    std::fprintf(stderr, "nimbora-screenshots: %s\n", qPrintable(message));
    return 1;
}

// The scenes of a table (scenes/*.json): each dialog's members, with the scene's own over them.
// Empty, with the reason in error, when the file is not such a table.
QList<QVariantMap> tableScenes(const QString &path, QString &error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read ") + path;
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("%1: %2 at offset %3")
                    .arg(path, parseError.errorString())
                    .arg(parseError.offset);
        return {};
    }
    const QStringList dialogMembers{
        QStringLiteral("view"),          QStringLiteral("logIn"),          QStringLiteral("about"),
        QStringLiteral("properties"),    QStringLiteral("common"),         QStringLiteral("popup"),
        QStringLiteral("stateOnceOpen"), QStringLiteral("readyWhenOpened")};
    const QStringList sceneMembers =
        dialogMembers + QStringList{QStringLiteral("name"), QStringLiteral("state")};
    QList<QVariantMap> scenes;
    QStringList names;
    for (const QJsonValue &dialog : document[QStringLiteral("dialogs")].toArray()) {
        QJsonObject defaults = dialog.toObject();
        const QJsonArray rows = defaults.take(QStringLiteral("scenes")).toArray();
        for (const QJsonValue &row : rows) {
            QJsonObject scene = defaults;
            const QJsonObject own = row.toObject();
            for (auto member = own.begin(); member != own.end(); ++member)
                scene.insert(member.key(), member.value());
            const QString name = scene.value(QStringLiteral("name")).toString();
            for (const QString &key : scene.keys()) {
                if (!sceneMembers.contains(key)) {
                    error = QStringLiteral("%1: scene \"%2\" has an unknown member \"%3\"")
                                .arg(path, name, key);
                    return {};
                }
            }
            if (name.isEmpty() || names.contains(name) ||
                scene.contains(QStringLiteral("view")) == scene.contains(QStringLiteral("logIn"))) {
                error = QStringLiteral("%1: scene \"%2\" needs a name of its own and either a view "
                                       "or logIn")
                            .arg(path, name);
                return {};
            }
            names << name;
            scenes << scene.toVariantMap();
        }
    }
    if (scenes.isEmpty())
        error = path + QStringLiteral(" holds no scenes");
    return scenes;
}

void waitMs(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
} // namespace

int main(int argc, char *argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0) {
        QString error;
        const QList<QVariantMap> scenes = tableScenes(QString::fromLocal8Bit(argv[2]), error);
        if (scenes.isEmpty())
            return fail(error);
        for (const QVariantMap &scene : scenes)
            std::printf("%s\n", qPrintable(scene.value(QStringLiteral("name")).toString()));
        return 0;
    }

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Nimbora Assistant"));
    QGuiApplication::setApplicationVersion(QStringLiteral(NIMBORA_VERSION));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("scene"),
                      QStringLiteral("Scene file (QML), or TABLE.json#NAME."),
                      QStringLiteral("file")});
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

    // A scene of a table is the table's one scene file given the scene's row.
    QVariantMap initial{{QStringLiteral("window"), QVariant::fromValue(window)}};
    QUrl sceneUrl = QUrl::fromLocalFile(QFileInfo(scenePath).absoluteFilePath());
    if (const qsizetype hash = scenePath.lastIndexOf(QLatin1Char('#')); hash >= 0) {
        const QString name = scenePath.mid(hash + 1);
        QString error;
        const QList<QVariantMap> scenes = tableScenes(scenePath.left(hash), error);
        if (scenes.isEmpty())
            return fail(error);
        const auto row = std::find_if(scenes.begin(), scenes.end(), [&](const QVariantMap &scene) {
            return scene.value(QStringLiteral("name")).toString() == name;
        });
        if (row == scenes.end())
            return fail(QStringLiteral("no scene %1 in %2").arg(name, scenePath.left(hash)));
        const QString view = row->value(QStringLiteral("view")).toString();
        if (!view.isEmpty() && !QFile::exists(QStringLiteral(":/qt/qml/Nimbora/") + view))
            return fail(QStringLiteral("scene %1: no view %2").arg(name, view));
        initial.insert(QStringLiteral("row"), *row);
        sceneUrl = QUrl(QStringLiteral("qrc:/screenshots/DialogScene.qml"));
    }
    QQmlComponent component(&engine, sceneUrl);
    if (component.isError())
        return fail(component.errorString());
    std::unique_ptr<QObject> scene(component.createWithInitialProperties(initial));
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
