import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// A text field with an outline, its label above it, an optional unit inside its right end and
// its error text below it. A screen reader hears the label as the field's name and the error as
// its description; a secret field is a password field (PasswordFieldAccessible) unless revealed.
//
//     OutlinedField { label: L10n.userName; text: state.userName; onEdited: t => state.userName = t }
ColumnLayout {
    id: outlined

    property alias label: fieldLabel.text
    property alias text: input.text
    property alias field: input
    // A password: bullets unless `revealed`.
    property bool secret: false
    property bool revealed: false
    // Drawn pale (a value the user does not type).
    property bool faint: false
    // A unit shown inside the field's right end ("GB").
    property string suffix: ""
    property string errorText: ""
    property int verticalPadding: 10

    signal edited(string text)
    signal accepted()

    Layout.fillWidth: true
    spacing: 2

    Label {
        id: fieldLabel
        font.pixelSize: 12
        color: outlined.errorText !== "" ? Material.color(Material.Red)
             : input.activeFocus ? Material.accentColor : Material.hintTextColor
        opacity: outlined.enabled ? 1 : 0.5
        Accessible.ignored: true
    }
    TextField {
        id: input
        Layout.fillWidth: true
        leftPadding: 12
        rightPadding: suffixLabel.implicitWidth + 16
        topPadding: outlined.verticalPadding
        bottomPadding: outlined.verticalPadding
        selectByMouse: true
        echoMode: outlined.secret && !outlined.revealed ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        background: Rectangle {
            radius: 4
            color: "transparent"
            opacity: outlined.faint ? 0.4 : (outlined.enabled ? 1 : 0.5)
            border.width: input.activeFocus ? 2 : 1
            border.color: outlined.errorText !== "" ? Material.color(Material.Red)
                        : input.activeFocus ? Material.accentColor : Material.hintTextColor
        }
        // The name a password field keeps for a screen reader (PasswordFieldAccessible).
        readonly property string accessibleLabel: outlined.label
        Accessible.name: outlined.label
        Accessible.description: outlined.errorText
        onTextEdited: outlined.edited(text)
        onAccepted: outlined.accepted()

        Label {
            id: suffixLabel
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: text !== ""
            text: outlined.suffix
            color: Material.hintTextColor
            Accessible.ignored: true
        }
    }
    Label {
        objectName: "fieldError"
        Layout.fillWidth: true
        visible: text !== ""
        text: outlined.errorText
        color: Material.color(Material.Red)
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
