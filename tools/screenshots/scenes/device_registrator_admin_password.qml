import QtQml
import QtQuick.Controls
import Nimbora

// The device registration dialog waiting for the admin password, with the admin password box
// opened over it as the workflow opens it.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    property var box
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/DeviceRegistratorDialog.qml")
        dialog = component.createObject(window.contentItem, { interactive: false })
        dialog.dialogState.previewStep("enteringPassword")
        dialog.openedChanged.connect(function () {
            if (!dialog.opened || box)
                return
            box = Dialogs.open("AdminPasswordInputterDialog.qml", dialog.Overlay.overlay,
                               { ipAddress: "192.168.0.10" })
            box.openedChanged.connect(function () { ready = box.opened })
        })
        dialog.open()
    }
}
