import QtQml
import Nimbora

// The "Logging in" dialog in its authorizing step (shown, not run: no browser is opened).
QtObject {
    property var window
    property bool ready: false
    function prepare() {
        // Made at the first "Log in", as in the program.
        const dialog = window.homePage.accountControls.openLogInDialog()
        // The helper is made as the dialog opens; a previewed step keeps it from signing in.
        const helper = dialog.helper
        helper.helperState.previewStep("authorizing")
        ready = true
    }
}
