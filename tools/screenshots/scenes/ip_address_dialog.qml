import QtQml
import Nimbora

// The IP address dialog with an address typed in.
QtObject {
    property var window
    function prepare() {
        window.homePage._addVideocamWithIp()
        window.homePage.ipAddressDialog.field.text = "192.168.0.10"
    }
}
