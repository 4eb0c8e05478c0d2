import QtQml
import Nimbora

// The device information dialog of a registered camera with its cloud client disabled, in pro mode.
QtObject {
    property var window
    property bool ready: false
    property var dialog
    function prepare() {
        CommonState.loggedIn = true
        if (true)
            CommonState.proMode = true
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/LocalDeviceInformationDialog.qml")
        dialog = component.createObject(window.contentItem)
        dialog.dialogState.setDeviceFields("192.168.0.23", "Entrance", "NC-200", "SIM100023")
        dialog.dialogState.previewServerInfo = { apiVersion: 1, enabled: 272, clientStatus: 1,
                                                 adminRightsHeld: false }
        dialog.dialogState.previewStep("answered")
        dialog.open()
        ready = true
    }
}
