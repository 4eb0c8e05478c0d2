import QtQml
import Nimbora

// The registration-file encryption dialog (pro mode) in its showingErrorEncodeDecode step.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/ChangeSettingFileDialog.qml")
        dialog = component.createObject(window.contentItem, { encrypt: true })
        dialog.open()
        dialog.dialogState.previewStep("showingErrorEncodeDecode")
        ready = true
    }
}
