import QtQuick
import QtQuick.Controls.Material

// The keyboard's place: a ring around the target while it has the active focus.
//
//     ItemDelegate { FocusRing { target: parent } }
Rectangle {
    property Item target: parent
    property bool shown: target ? target.activeFocus : false

    objectName: "focusRing"
    anchors.fill: target
    anchors.margins: 1
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Material.accentColor
    radius: 2
    z: 10
}
