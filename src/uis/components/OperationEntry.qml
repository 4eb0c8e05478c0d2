import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// One operation offered by an information dialog: an icon and its text, dimmed while disabled.
//
//     OperationEntry { iconName: "sd_card"; text: L10n.formatASdCard; onClicked: … }
ItemDelegate {
    id: entry

    property string iconName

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
