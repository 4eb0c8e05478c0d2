#pragma once

#include "cloud/redid_ave_api_caller.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

// The details of one cloud camera: name, model and serial number, each with a copy button, and,
// when the list it came from lets the user choose, "Choose".
class CloudDeviceInformationDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant camera READ camera WRITE setCamera NOTIFY cameraChanged)
    Q_PROPERTY(bool choosable MEMBER choosable NOTIFY choosableChanged)
    // One map per row: icon, title, value.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY cameraChanged)

public:
    explicit CloudDeviceInformationDialogState(QObject *parent = nullptr);

    QVariant camera() const { return QVariant::fromValue(_camera); }
    void setCamera(const QVariant &camera);
    bool choosable = false;
    QVariantList rows() const;

    // Puts the row's value on the clipboard and shows "{title} copied!".
    Q_INVOKABLE void copy(int row);
    // "Choose": hands the camera to the list's callback; closing is up to the callback.
    Q_INVOKABLE void choose();

signals:
    void cameraChanged();
    void choosableChanged();
    void chosen(const QVariant &camera);

private:
    Camera _camera;
};
