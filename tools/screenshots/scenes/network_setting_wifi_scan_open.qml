import QtQml
import Nimbora

// The network settings dialog: the Wi-Fi page with the list of scanned networks open.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/NetworkSettingDialog.qml")
        dialog = component.createObject(window.contentItem, {})
        dialog.dialogState.previewStep("wifiSetting")
        dialog.openedChanged.connect(function () {
            if (!dialog.opened)
                return
            dialog.scanList.popup.open()
            ready = true
        })
        dialog.open()
    }
}
