#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

// The text catalogue. Every text exists in both catalogues: each row of texts.def gives the English
// and the Japanese form side by side, and each catalogue implements every row.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    // "en" or "ja".
    virtual QString localeName() const = 0;
    bool isJapanese() const { return localeName() == QLatin1String("ja"); }

#define TEXT(name, en, ja) virtual QString name() const = 0;
#include "texts.def"
#undef TEXT

    struct Row {
        const char *name;
        const char *english;
        const char *japanese;
    };
    // Every row of the catalogue, in table order.
    static const QList<Row> &rows();

    // The catalogue for a language code; any language other than "en" or "ja" is a programming
    // error and throws UnsupportedLocaleError.
    static std::unique_ptr<AppLocalizations> lookup(const QString &locale);

    // The language for the desktop's preferred languages, in order: the first entry whose
    // language is English or Japanese decides, else English. Deprecated codes are mapped first.
    static QString chooseLanguage(const QStringList &preferredLanguages);

    // The catalogue in force (English until setCurrent is called).
    static const AppLocalizations &current();
    static void setCurrent(const QString &locale);
    // Called after every setCurrent: the screens' texts object (L10n) tells QML to read anew.
    static void setChangeListener(std::function<void()> listener);

    // The English catalogue, whatever is in force: the command line and files meant for any reader
    // speak English.
    static const AppLocalizations &english();
};

class UnsupportedLocaleError : public std::logic_error {
public:
    explicit UnsupportedLocaleError(const QString &locale);
};

class AppLocalizationsEn : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("en"); }
#define TEXT(name, en, ja)                                                                         \
    QString name() const override {                                                                \
        return QString::fromUtf8(en);                                                              \
    }
#include "texts.def"
#undef TEXT
};

class AppLocalizationsJa : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("ja"); }
#define TEXT(name, en, ja)                                                                         \
    QString name() const override {                                                                \
        return QString::fromUtf8(ja);                                                              \
    }
#include "texts.def"
#undef TEXT
};
