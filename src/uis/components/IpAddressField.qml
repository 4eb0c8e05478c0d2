import QtQuick
import QtQuick.Controls
import Nimbora

// The text field of a camera's IP address: numeric keyboard, and only digits and dots get in,
// typed or pasted (every other character is dropped, the rest stays).
TextField {
    objectName: "ipAddressField"
    inputMethodHints: Qt.ImhFormattedNumbersOnly
    validator: IpAddressFilter {}
    selectByMouse: true
}
