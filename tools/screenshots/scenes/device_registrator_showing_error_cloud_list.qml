import QtQml
import Nimbora

// The device registration dialog in its showingErrorCloudList step.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/DeviceRegistratorDialog.qml")
        dialog = component.createObject(window.contentItem, { interactive: false })
        dialog.dialogState.previewStep("showingErrorCloudList")
        dialog.open()
        ready = true
    }
}
