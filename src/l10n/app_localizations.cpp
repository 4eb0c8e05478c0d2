/*
 * Holds the one text catalogue in force and swaps it when the language changes. At start-up
 * chooseLanguage reduces the desktop's languages to "en" or "ja", and setCurrent turns that code
 * into a catalogue through lookup and then tells the listener. The catalogue and the listener live
 * in function-local statics, made at first use.
 */
#include "l10n/app_localizations.h"

#include <QHash>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "app_localizations")

std::unique_ptr<AppLocalizations> &currentCatalogue() {
    static std::unique_ptr<AppLocalizations> catalogue = std::make_unique<AppLocalizationsEn>();
    return catalogue;
}

std::function<void()> &changeListener() {
    static std::function<void()> listener;
    return listener;
}

// Deprecated ISO 639 language codes and their current form.
QString canonicalLanguage(QString language) {
    static const QHash<QString, QString> replacements = {
        {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")},
        {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
        {QStringLiteral("tl"), QStringLiteral("fil")},
        {QStringLiteral("sh"), QStringLiteral("sr")},
        {QStringLiteral("no"), QStringLiteral("nb")},
        {QStringLiteral("aam"), QStringLiteral("aas")},
        {QStringLiteral("drh"), QStringLiteral("mn")},
    };
    language = language.toLower();
    // The second argument is the fallback, so a code without a replacement comes back in lower
    // case: "IW" gives "he", "JA" gives "ja".
    return replacements.value(language, language);
}
} // namespace

UnsupportedLocaleError::UnsupportedLocaleError(const QString &locale)
    : std::logic_error(
          QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                         "This is likely an issue with the tool that generated the text "
                         "catalogue: check that every supported language has a catalogue.")
              .arg(locale)
              .toStdString()) {}

const QList<AppLocalizations::Row> &AppLocalizations::rows() {
    static const QList<Row> table = {
#define TEXT(name, en, ja) {#name, en, ja},
#include "texts.def"
#undef TEXT
    };
    return table;
}

std::unique_ptr<AppLocalizations> AppLocalizations::lookup(const QString &locale) {
    // Cuts at the first hyphen, then at the first underscore: "ja_JP" and "ja-JP" both give "ja".
    // Case is kept here, so "EN" throws, while chooseLanguage returns lower-case codes.
    const QString language = locale.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    if (language == QLatin1String("en"))
        return std::make_unique<AppLocalizationsEn>();
    if (language == QLatin1String("ja"))
        return std::make_unique<AppLocalizationsJa>();
    throw UnsupportedLocaleError(locale);
}

QString AppLocalizations::chooseLanguage(const QStringList &preferredLanguages) {
    for (const QString &entry : preferredLanguages) {
        const QString language = canonicalLanguage(
            entry.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0));
        if (language == QLatin1String("en") || language == QLatin1String("ja"))
            return language;
    }
    return QStringLiteral("en");
}

const AppLocalizations &AppLocalizations::current() {
    return *currentCatalogue();
}

void AppLocalizations::setCurrent(const QString &locale) {
    // lookup throws before the assignment, so an unsupported locale leaves the old catalogue in
    // force. On success the old one is destroyed, and references taken from current() earlier must
    // not be used again.
    currentCatalogue() = lookup(locale);
    qCInfo(lc).noquote() << "Language:" << currentCatalogue()->localeName();
    // Calling an empty std::function would throw, and none is set until setChangeListener is
    // called.
    if (changeListener())
        changeListener()();
}

void AppLocalizations::setChangeListener(std::function<void()> listener) {
    changeListener() = std::move(listener);
}

const AppLocalizations &AppLocalizations::english() {
    // An object of its own, so setCurrent never invalidates references to it.
    static const AppLocalizationsEn catalogue;
    return catalogue;
}
