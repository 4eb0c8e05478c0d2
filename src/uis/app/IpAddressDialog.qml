import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// Asks for a camera's IP address. Only digits and dots can be typed or pasted; no other test is
// made. "OK" reports the text (also an empty one) through addressEntered; "Cancel" just closes.
// A box on every window size.
ResponsiveDialog {
    id: dialog
    objectName: "ipAddressDialog"

    signal addressEntered(string ipAddress)

    readonly property alias field: field

    title: L10n.ipAddressDialogTitle
    alwaysBox: true
    escapeCloses: true
    boxWidth: 400
    boxMargin: 16

    contentItem: ColumnLayout {
        spacing: 0
        Label {
            text: L10n.ipAddressLabel
            color: field.activeFocus ? Material.accentColor : CustomUis.secondaryTextColor
            font.pixelSize: 12
        }
        IpAddressField {
            id: field
            Layout.fillWidth: true
            placeholderText: L10n.ipAddressHint
            Accessible.name: L10n.ipAddressLabel
            focus: true
            onAccepted: dialog.accept()
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "ipAddressCancel"
            text: L10n.cancel
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
        }
        Button {
            objectName: "ipAddressOk"
            text: L10n.ok
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
        }
    }

    onAboutToShow: {
        field.text = ""
        field.forceActiveFocus()
    }
    onOpened: field.forceActiveFocus()
    onAccepted: addressEntered(field.text)
}
