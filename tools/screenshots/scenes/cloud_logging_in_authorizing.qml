import QtQml
import Nimbora

// The "Logging in" dialog in its authorizing step (shown, not run: no browser is opened).
QtObject {
    property var window
    property bool ready: false
    property Timer waiting: Timer {
        interval: 50
        repeat: true
        onTriggered: {
            const dialog = window.homePage.accountControls.logInDialog
            if (!dialog.helper)
                return
            stop()
            if ("authorizing" !== "authorizing")
                dialog.helper.helperState.showStep("authorizing")
            ready = true
        }
    }
    function prepare() {
        const dialog = window.homePage.accountControls.logInDialog
        dialog.autoStart = false
        dialog.open()
        waiting.start()
    }
}
