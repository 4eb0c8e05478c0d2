import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// One line of an information dialog: an icon, a label, the value under it and a copy button.
// The value is outside text (a camera's or the cloud's) and is shown as plain text.
//
//     InformationRow { iconName: "badge"; title: L10n.deviceName; value: name; onCopyClicked: … }
//
// The copy button is named "copy_" + title; copyClicked() leaves the copying to the dialog. The
// row is no Tab stop (its copy button is); a screen reader reads it as its title and value and
// the button as "Copy " and the title.
ItemDelegate {
    id: row

    property string iconName
    property string title
    property string value
    property bool copyable: true

    signal copyClicked()

    width: ListView.view ? ListView.view.width : (parent ? parent.width : implicitWidth)
    Layout.fillWidth: true
    hoverEnabled: false
    focusPolicy: Qt.NoFocus
    Accessible.name: value !== "" ? title + L10n.listSeparator + value : title

    // "Device name" is copied as "Copy device name"; "IP address" keeps its capitals.
    function _inSentence(text) {
        const second = text.charAt(1)
        return second !== "" && second !== second.toUpperCase()
               ? text.charAt(0).toLowerCase() + text.slice(1) : text
    }

    contentItem: RowLayout {
        spacing: 16
        MaterialIcon {
            name: row.iconName
            iconColor: Material.foreground
            opacity: 0.7
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "informationTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 15
            }
            Label {
                objectName: "informationValue"
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.value
                textFormat: Text.PlainText
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.pixelSize: 13
                color: CustomUis.secondaryTextColor
            }
        }
        ToolButton {
            visible: row.copyable
            objectName: "copy_" + row.title
            contentItem: MaterialIcon {
                name: "content_copy"
                size: 20
                iconColor: Material.foreground
            }
            ToolTip.visible: hovered
            ToolTip.text: L10n.copy
            Accessible.name: L10n.copyNamed.arg(row._inSentence(row.title))
            onClicked: row.copyClicked()
        }
    }
}
