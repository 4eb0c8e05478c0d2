/*
 * Gives QML its texts as properties of one process-wide object. No text is kept here: each getter
 * asks AppLocalizations for the current catalogue whenever it is read. A change of language
 * therefore only has to reach reload(), whose signal makes the bindings read again.
 */
#include "uis/components/l10n.h"

#include "l10n/app_localizations.h"

#include <QLoggingCategory>
#include <QMetaProperty>

namespace {
Q_LOGGING_CATEGORY(lc, "l10n")
} // namespace

L10n::L10n() {
    AppLocalizations::setChangeListener([this] { reload(); });
}

L10n &L10n::instance() {
    static L10n *texts = new L10n;
    return *texts;
}

L10n *L10n::create(QQmlEngine *, QJSEngine *) {
    L10n *texts = &instance();
    // Without this the QML engine would own the singleton and delete it, while the static pointer
    // still refers to it.
    QJSEngine::setObjectOwnership(texts, QJSEngine::CppOwnership);
    return texts;
}

void L10n::reload() {
    qCDebug(lc).noquote() << "The views read their texts anew:" << localeName();
    emit changed();
}

QVariant L10n::value(const QString &name) const {
    const int index = metaObject()->indexOfProperty(name.toUtf8().constData());
    // An unknown name gives -1, and inherited properties such as objectName lie below the offset;
    // both return an invalid value.
    if (index < staticMetaObject.propertyOffset())
        return {};
    return metaObject()->property(index).read(this);
}

bool L10n::isJapanese() const {
    return AppLocalizations::current().isJapanese();
}

QString L10n::localeName() const {
    return AppLocalizations::current().localeName();
}

#define TEXT(name, en, ja)                                                                         \
    QString L10n::name() const {                                                                   \
        return AppLocalizations::current().name();                                                 \
    }
#include "l10n/texts.def"
#undef TEXT
