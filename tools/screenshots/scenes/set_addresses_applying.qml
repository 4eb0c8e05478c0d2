import QtQml
import Nimbora

// The "Set addresses" dialog for four cameras checked in the Local tab: the applying step, one camera done, the next looked for.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/SetAddressesDialog.qml")
        dialog = component.createObject(window.contentItem, {
            devices: [
                { ipAddress: "192.168.0.21", deviceName: "Entrance", serialNumber: "SIM100021" },
                { ipAddress: "192.168.0.22", deviceName: "Loading bay", serialNumber: "SIM100022" },
                { ipAddress: "192.168.0.23", deviceName: "Office-A", serialNumber: "SIM100023" },
                { ipAddress: "192.168.0.24", deviceName: "Office-B", serialNumber: "SIM100024" }
            ]
        })
        dialog.dialogState.firstAddress = "192.168.10.50"
        dialog.dialogState.gateway = "192.168.10.1"
        dialog.dialogState.previewStep("applying")
        dialog.openedChanged.connect(function () { ready = dialog.opened })
        dialog.open()
    }
}
