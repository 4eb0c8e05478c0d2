import QtQml
import Nimbora

// "Register selected…" with four sample cameras in its running step: a table on a large window, a
// card per camera on a small one.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/RegisterSelectedDialog.qml")
        dialog = component.createObject(window.contentItem, { interactive: false })
        dialog.dialogState.previewStep("running")
        dialog.open()
        ready = true
    }
}
