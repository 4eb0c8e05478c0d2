import QtQml
import Nimbora

// The cloud client switch dialog in its finished step.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/ClientEnablerDialog.qml")
        dialog = component.createObject(window.contentItem, { clientEnabled: true })
        dialog.dialogState.previewStep("finished")
        dialog.open()
        ready = true
    }
}
