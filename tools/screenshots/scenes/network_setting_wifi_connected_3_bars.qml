import QtQml
import Nimbora

// The network settings dialog: the Wi-Fi page connected, signal 68 % (3 bars).
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/NetworkSettingDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewStep("wifiSetting")
        dialog.dialogState.previewLink(true, "Nimbora-Office", 68)
        // Shown once the dialog has slid or grown into place.
        dialog.openedChanged.connect(function () { ready = dialog.opened })
        dialog.open()
    }
}
