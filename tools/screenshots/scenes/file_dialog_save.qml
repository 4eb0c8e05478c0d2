import QtQml
import Nimbora

// The window's file dialog saving a log archive (Qt's own dialog where the desktop offers none):
// the proposed name, the "*.tgz" filter, the program's labels.
QtObject {
    property var window
    property bool ready: false
    function prepare() {
        FilePicker.requested(true, L10n.enterFileNameToSaveAFile, "logs.tgz", ["*.tgz"])
        ready = true
    }
}
