import QtQml
import Nimbora

// The network settings dialog's wired page refusing a fixed address of this PC.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/NetworkSettingDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewStep("ethSetting")
        dialog.dialogState.previewAddressOfThisPC("192.168.0.5")
        // Shown once the dialog has slid or grown into place.
        dialog.openedChanged.connect(function () { ready = dialog.opened })
        dialog.open()
    }
}
