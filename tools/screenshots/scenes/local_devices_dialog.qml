import QtQml
import Nimbora

// A camera chosen on the Local tab after a scan of the twelve example cameras: its information
// dialog, opened by the tab (centred box on a large window, full window on a small one). Take it
// inside the sandbox (see local_devices.qml).
QtObject {
    property var window
    property bool needsSandbox: true
    property bool ready: false
    property int settleMs: 1500
    property Timer waiting: Timer {
        interval: 100
        repeat: true
        onTriggered: {
            const tab = window.homePage.currentTab
            if (tab && tab.contentState && tab.contentState.deviceCount >= 12
                    && !CommonState.searching) {
                stop()
                tab._showDeviceDialog(tab.contentState.model.deviceAt(2))
                ready = true
            }
        }
    }
    function prepare() {
        waiting.start()
    }
}
