import QtQml
import Nimbora

// The Local tab after a scan of the twelve example cameras, signed in: three of them registered in
// the current project ("Registered"), the others "Unregistered". Take it inside the sandbox (see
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
                // A change of the application state redraws the tab with the new marks.
                CommonState.currentProjectID = "project-1"
                ready = true
            }
        }
    }
    function prepare() {
        waiting.start()
    }
}
