import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// One operation offered by an information dialog: an icon and its text, dimmed while disabled.
// Up and Down move to the entry above or below (disabled ones are passed over), Enter and Space
// open it.
//
//     OperationEntry { iconName: "sd_card"; text: L10n.formatASdCard; onClicked: … }
ItemDelegate {
    id: entry

    property string iconName
    readonly property bool operationEntry: true

    // The next (or previous) entry of the same list that can be chosen.
    function _step(forward) {
        const siblings = entry.parent ? entry.parent.children : []
        let at = -1
        for (let i = 0; i < siblings.length; ++i) {
            if (siblings[i] === entry)
                at = i
        }
        for (let i = at + (forward ? 1 : -1); i >= 0 && i < siblings.length; i += forward ? 1 : -1) {
            const other = siblings[i]
            if (other.operationEntry === true && other.visible && other.enabled) {
                other.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }
    Keys.onDownPressed: _step(true)
    Keys.onUpPressed: _step(false)
    FocusRing { target: entry; shown: entry.visualFocus }

    width: parent ? parent.width : implicitWidth
    topPadding: 6
    bottomPadding: 6

    contentItem: RowLayout {
        spacing: 16
        MaterialIcon {
            name: entry.iconName
            iconColor: Material.foreground
            opacity: entry.enabled ? 0.7 : 0.3
        }
        Label {
            Layout.fillWidth: true
            text: entry.text
            wrapMode: Text.Wrap
            opacity: entry.enabled ? 1 : 0.4
        }
    }
}
