import QtQml
import Nimbora

// The registration-file decryption dialog (pro mode) in its showingErrorFileWrite step.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/ChangeSettingFileDialog.qml")
        dialog = component.createObject(window.contentItem, { encrypt: false })
        dialog.open()
        dialog.dialogState.previewStep("showingErrorFileWrite")
        ready = true
    }
}
