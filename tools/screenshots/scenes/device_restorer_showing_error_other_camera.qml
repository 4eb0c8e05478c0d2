import QtQml
import Nimbora

// The device restore dialog in its showingErrorOtherCamera step.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/DeviceRestorerDialog.qml")
        dialog = component.createObject(window.contentItem, { interactive: false })
        dialog.dialogState.previewStep("showingErrorOtherCamera")
        dialog.open()
        ready = true
    }
}
