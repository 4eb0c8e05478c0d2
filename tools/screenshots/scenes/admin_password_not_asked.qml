import QtQml
import Nimbora

// The admin password dialog when the camera accepted the log-in without asking for a password.
QtObject {
    property var window
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/AdminPasswordInputterDialog.qml")
        dialog = component.createObject(window.contentItem, { ipAddress: "192.168.0.10" })
        dialog.dialogState.previewStep("passwordNotAsked")
        dialog.open()
    }
}
