import QtQml
import Nimbora

// The Local tab after a scan of the twelve cameras of
// tools/camera_simulator/examples/twelve_cameras.json, narrowed by its find field to the cameras
// whose name, address, model or serial number holds "parking", the keyboard in the field. Take it
// inside the sandbox, as local_devices.qml.
QtObject {
    property var window
    property bool needsSandbox: true
    property bool ready: false
    property Timer waiting: Timer {
        interval: 100
        repeat: true
        onTriggered: {
            const tab = window.homePage.currentTab
            if (tab && tab.contentState && tab.contentState.deviceCount >= 12
                    && !CommonState.searching) {
                stop()
                tab.findField.text = "parking"
                tab.findField.forceActiveFocus()
                ready = true
            }
        }
    }
    function prepare() {
        waiting.start()
    }
}
