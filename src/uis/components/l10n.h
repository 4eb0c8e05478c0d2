#pragma once

#include <QQmlEngine>
#include <QString>
#include <QVariant>

// The catalogue in force for QML: L10n.<name> is the text, L10n.isJapanese and L10n.localeName
// tell the language. Every text is a property of its own (declared from texts.def, so the
// window's start makes no property table at run time); all of them change together when the
// language is set (AppLocalizations::setCurrent).
class L10n : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isJapanese READ isJapanese NOTIFY changed)
    Q_PROPERTY(QString localeName READ localeName NOTIFY changed)
#define TEXT(name, en, ja) Q_PROPERTY(QString name READ name NOTIFY changed)
#include "l10n/texts.def"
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
#include "l10n/texts.def"
#undef TEXT

signals:
    void changed();

private:
    L10n();
};
