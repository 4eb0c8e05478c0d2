import QtQml
import Nimbora

// Signed in with two projects, the account menu open. Signs in first, through the sandbox's
// cloud simulator and stand-in browser:
//   scripts/sandbox -- env NIMBORA_BUILD_DIR=build/tests scripts/screenshots OUT cloud_signed_in_menu
QtObject {
    property var window
    property bool needsSandbox: true
    property bool ready: false
    property Timer waiting: Timer {
        interval: 100
        repeat: true
        onTriggered: {
            const controls = window.homePage.accountControls
            const dialog = controls.logInDialog
            // Null until the first "Log in" (none when already signed in).
            const shown = dialog !== null && dialog.visible
            if (shown && dialog.helper && dialog.helper.helperState.succeeded)
                dialog.close()
            if (CommonState.loggedIn && !shown) {
                stop()
                controls.accountMenu.open()
                ready = true
            }
        }
    }
    function prepare() {
        if (!CommonState.loggedIn)
            window.homePage.accountControls.openLogInDialog()
        waiting.start()
    }
}
