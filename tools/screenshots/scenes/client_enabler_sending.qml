import QtQml
import Nimbora

// The cloud client switch dialog in its sending step.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/ClientEnablerDialog.qml")
        dialog = component.createObject(window.contentItem, { clientEnabled: true })
        dialog.dialogState.previewStep("sending")
        dialog.open()
        ready = true
    }
}
