import QtQml
import Nimbora

// The device information dialog before the camera's agent has answered (signed out).
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        CommonState.loggedIn = false
        if (false)
            CommonState.proMode = true
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/LocalDeviceInformationDialog.qml")
        dialog = component.createObject(window.contentItem)
        dialog.dialogState.setDeviceFields("192.168.0.23", "Entrance", "NC-200", "SIM100023")
        dialog.dialogState.previewStep("waiting")
        dialog.open()
        ready = true
    }
}
