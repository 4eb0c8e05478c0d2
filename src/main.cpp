/*
 * Starts the program in stages, each of which relies on the one before. Options that only print
 * are answered first, then the settings take the arguments, and only then is the application
 * object made. The language is set before the QML engine loads the window, so that its first texts
 * are already in that language. The exit code is 0 after help or version, 2 for a bad argument, 1
 * when the window cannot be created, and otherwise what the event loop returns.
 */
#include "core/log_format.h"
#include "core/settings.h"
#include "l10n/app_localizations.h"
#include "uis/components/accessible_state.h"
#include "uis/components/password_field_accessible.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QTranslator>

#include <cstdio>

// Kept at global scope: the macro declares a function that the static plugin defines there, and
// inside the namespace below it would name another one.
Q_IMPORT_QML_PLUGIN(NimboraPlugin)

namespace {
Q_LOGGING_CATEGORY(lc, "main")

void printHelp() {
    const QString text =
        QStringLiteral("Usage: nimbora-assistant [options]\n\n"
                       "Finds network cameras on the local network, registers them with the "
                       "Nimbora cloud\ncamera service and looks after them on site.\n\n"
                       "Pro mode (for support staff): press Ctrl+Shift+Alt+P in the window. It "
                       "adds the tools\nthat support needs: \"Retrieve logs\" in a camera's "
                       "information dialog, and\n\"Decrypt a registration file\" and \"Encrypt "
                       "a registration file\" in the More tab.\n\"Pro mode\" beside the title "
                       "says it is on; it lasts until the program ends.\n\n"
                       "Options:\n"
                       "  --help       show this help and exit\n"
                       "  --version    show the version and exit\n") +
        Settings::optionsHelp();
    std::fputs(text.toUtf8().constData(), stdout);
}
} // namespace

int main(int argc, char *argv[]) {
    // Options that need no display are answered before anything opens a window.
    QStringList arguments;
    // Starts at 1 to leave out the program's own name.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Found at any position and tested first, so --help wins over --version and over arguments
    // that applyArguments would refuse.
    if (arguments.contains(QLatin1String("--help"))) {
        printHelp();
        return 0;
    }
    if (arguments.contains(QLatin1String("--version"))) {
        std::printf("Nimbora Assistant %s\n", NIMBORA_VERSION);
        return 0;
    }

    LogFormat::install();
    Settings &settings = Settings::instance();
    if (const QString error = settings.applyArguments(arguments); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Nimbora Assistant"));
    QGuiApplication::setApplicationVersion(QStringLiteral(NIMBORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("nimbora-assistant"));
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded; later
    // calls have no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Disabled controls are told to a screen reader as disabled.
    AccessibleState::install();

    AppLocalizations::setCurrent(AppLocalizations::chooseLanguage(QLocale::system().uiLanguages()));
    // Our catalogue first, then Qt's own for the texts of its built-in controls.
    QTranslator qtTexts;
    // For "ja" this looks for qt_ja in Qt's translations folder. Without a matching file nothing
    // is installed and Qt's controls keep their built-in English texts. installTranslator does not
    // take ownership, so qtTexts has to live as long as the event loop.
    if (qtTexts.load(QLocale(AppLocalizations::current().localeName()), QStringLiteral("qt"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Connected before load(), which can already report the failure. The queued call matters:
    // exit() has no effect until exec() runs, so the request waits for the event loop and then
    // ends it with code 1.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Nimbora/App.qml")));
    PasswordFieldAccessible::install(); // after Qt Quick's own factory, so asked before it
    qCInfo(lc) << "Window opened.";
    return QGuiApplication::exec();
}
