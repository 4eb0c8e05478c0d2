import QtQml
import Nimbora

// The device restore dialog in its waitingForCamera step.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/DeviceRestorerDialog.qml")
        dialog = component.createObject(window.contentItem, { interactive: false })
        dialog.dialogState.previewStep("waitingForCamera")
        dialog.open()
        ready = true
    }
}
