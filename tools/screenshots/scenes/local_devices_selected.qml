import QtQml
import Nimbora

// The Local tab after a scan of the twelve example cameras, signed in, four of them checked: the
// bar above the list with the count and its actions. Take it inside the sandbox (see
// local_devices.qml).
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
                CommonState.loggedIn = true
                tab.contentState._takeCloudCameras(["SIM100003", "SIM100020", "SIM100100"])
                CommonState.currentProjectID = "project-1"
                tab.contentState.toggleSelected(1)
                tab.contentState.selectRange(4)
                ready = true
            }
        }
    }
    function prepare() {
        waiting.start()
    }
}
