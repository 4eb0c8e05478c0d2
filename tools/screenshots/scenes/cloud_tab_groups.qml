import QtQml
import Nimbora

// The Cloud tab signed in: the first project's cameras under their camera groups. Signs in
// first, through the sandbox's cloud simulator and stand-in browser:
//   scripts/sandbox -- env NIMBORA_BUILD_DIR=build/tests scripts/screenshots OUT cloud_tab_groups
QtObject {
    property var window
    property bool needsSandbox: true
    property bool ready: false
    property Timer waiting: Timer {
        interval: 100
        repeat: true
        onTriggered: {
            const dialog = window.homePage.accountControls.logInDialog
            // Null until the first "Log in" (none when already signed in).
            const shown = dialog !== null && dialog.visible
            if (shown && dialog.helper && dialog.helper.helperState.succeeded)
                dialog.close()
            if (!CommonState.loggedIn || shown)
                return
            window.homePage.homeState.tabIndex = HomePageState.CloudTab
            const tab = window.homePage.currentTab
            if (tab && tab.contentState && tab.contentState.items.length > 0
                    && !CommonState.searching) {
                stop()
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
