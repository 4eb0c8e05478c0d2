import QtQml
import Nimbora

// The network settings dialog: done.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/NetworkSettingDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewStep("finished")
        // Shown once the dialog has slid or grown into place.
        dialog.openedChanged.connect(function () { ready = dialog.opened })
        dialog.open()
    }
}
