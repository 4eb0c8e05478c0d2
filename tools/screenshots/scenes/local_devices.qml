import QtQml
import Nimbora

// The Local tab after a scan of the twelve cameras of
// tools/camera_simulator/examples/twelve_cameras.json, signed out: sorted by address, every mark
// "Not Login". Take it inside the sandbox:
//   scripts/sandbox --camera-config tools/camera_simulator/examples/twelve_cameras.json -- \
//       scripts/screenshots --inside DRIVER OUT tools/screenshots/scenes/local_devices.qml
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
                ready = true
            }
        }
    }
    function prepare() {
        waiting.start()
    }
}
