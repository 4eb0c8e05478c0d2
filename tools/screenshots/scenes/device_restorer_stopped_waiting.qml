import QtQml
import Nimbora

// The device restore dialog after the user stopped waiting for the camera.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/DeviceRestorerDialog.qml")
        dialog = component.createObject(window.contentItem, { interactive: false })
        dialog.dialogState.previewStep("stoppedWaiting")
        dialog.open()
        ready = true
    }
}
