#pragma once

#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// The catalogue in force for QML: L10n.<name> is the text, L10n.isJapanese and L10n.localeName
// tell the language. Every text is a property of its own (declared from texts.def, so the
// window's start makes no property table at run time); all of them change together when the
// language is set. Declared before the catalogues: moc reads texts.def once per header, where it
// is first included.
class L10n : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isJapanese READ isJapanese NOTIFY changed)
    Q_PROPERTY(QString localeName READ localeName NOTIFY changed)
#define TEXT(name, en, ja) Q_PROPERTY(QString name READ name NOTIFY changed)
#include "texts.def"
#undef TEXT

public:
    static L10n &instance();
    static L10n *create(QQmlEngine *, QJSEngine *);

    // Tells QML that the catalogue in force has changed: every text is read anew.
    void reload();

    // The property of that name as QML reads it (a text, isJapanese or localeName); invalid for
    // a name that is none of them.
    QVariant value(const QString &name) const;

    bool isJapanese() const;
    QString localeName() const;
#define TEXT(name, en, ja) QString name() const;
#include "texts.def"
#undef TEXT

signals:
    void changed();

private:
    L10n() = default;
};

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
