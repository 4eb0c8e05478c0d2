import QtQml
import Nimbora

// The SD card format dialog on its quota page with a quota that leaves too little.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/SDCardFormatterDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewStep("inputtingQuotas")
        dialog.dialogState.nimboraQuotaText = "27"
        dialog.open()
        ready = true
    }
}
