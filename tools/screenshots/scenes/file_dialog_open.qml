import QtQml
import Nimbora

// The window's file dialog opening a registration file (Qt's own dialog where the desktop offers
// none): the path field above the list, the "*.ini" filter, the program's labels.
QtObject {
    property var window
    property bool ready: false
    function prepare() {
        FilePicker.requested(false, L10n.chooseAFileToUseForRestoration, "", ["*.ini"])
        ready = true
    }
}
