/*
 * Keeps one camera record and turns it into translated rows for the view. Copying and choosing
 * both work from that stored record, so setCamera has to come first for them to deliver anything
 * useful.
 */
#include "uis/cloud/cloud_device_information_dialog.h"

#include "l10n/app_localizations.h"
#include "uis/components/snack_bars.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVariantMap>

CloudDeviceInformationDialogState::CloudDeviceInformationDialogState(QObject *parent)
    : QObject(parent) {}

void CloudDeviceInformationDialogState::setCamera(const QVariant &camera) {
    // The exact type is required too, because canConvert is also true for a value that merely has
    // a conversion to Camera.
    if (camera.canConvert<Camera>() && camera.metaType() == QMetaType::fromType<Camera>()) {
        _camera = camera.value<Camera>();
    } else {
        // A JavaScript object with the record's fields, as scenes and tests write one.
        const QVariantMap map = camera.toMap();
        // The values are positional and must stay in the order in which Camera takes them. A
        // missing key, or a value that is no map, gives empty strings.
        _camera = Camera{map.value(QStringLiteral("id")).toString(),
                         map.value(QStringLiteral("name")).toString(),
                         map.value(QStringLiteral("modelName")).toString(),
                         map.value(QStringLiteral("serialNumber")).toString(),
                         map.value(QStringLiteral("cameraGroup")).toString()};
    }
    emit cameraChanged();
}

QVariantList CloudDeviceInformationDialogState::rows() const {
    const AppLocalizations &texts = AppLocalizations::current();
    const auto row = [](const char *icon, const QString &title, const QString &value) {
        return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("value"), value}};
    };
    // The position here is the index that copy takes: copy(1) puts the model name on the
    // clipboard, while -1 and 3 are ignored.
    return {row("badge", texts.deviceName(), _camera.name),
            row("videocam", texts.modelName(), _camera.modelName),
            row("numbers", texts.serialNumber(), _camera.serialNumber)};
}

void CloudDeviceInformationDialogState::copy(int row) {
    const QVariantList all = rows();
    if (row < 0 || row >= all.size())
        return;
    const QVariantMap chosen = all.at(row).toMap();
    QGuiApplication::clipboard()->setText(chosen.value(QStringLiteral("value")).toString());
    SnackBars::show(AppLocalizations::current().copiedTitle().arg(
        chosen.value(QStringLiteral("title")).toString()));
}

void CloudDeviceInformationDialogState::choose() {
    // Passes on the whole record, including the id and cameraGroup that no row shows.
    emit chosen(camera());
}
