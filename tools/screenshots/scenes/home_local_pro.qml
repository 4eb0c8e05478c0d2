import QtQml
import Nimbora

// The Local tab in pro mode while a scan runs: progress strip, disabled actions.
QtObject {
    property var window
    function prepare() {
        CommonState.proMode = true
        CommonState.searching = true
    }
}
