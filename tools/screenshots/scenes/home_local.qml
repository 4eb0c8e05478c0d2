import QtQml
import Nimbora

// The home screen on the Local tab, as it opens.
QtObject {
    property var window
}
