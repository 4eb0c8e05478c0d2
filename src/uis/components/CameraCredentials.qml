import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The camera's user name and password, with "Show password" below them and the password's error
// text under its field, for every dialog that logs in to a camera.
//
//     CameraCredentials { credentials: dialogState; onAccepted: dialogState.next() }
//
// `credentials` is the workflow, whose userName, password, showPassword and passwordErrorText the
// view shows and edits. Enter in either field emits accepted().
// When the view appears in an open dialog (the workflow's log-in step), the keyboard goes to the
// user name, or to the password when the user name is filled in.
ColumnLayout {
    id: view

    property CameraPasswordStepState credentials
    property int verticalPadding: 10
    // The object names of the show-password row and its switch (tests and scenes find them).
    property string showPasswordRowName: ""
    property string showPasswordSwitchName: "showPasswordSwitch"
    readonly property alias userNameField: userNameField
    readonly property alias passwordField: passwordField

    signal accepted()

    Layout.fillWidth: true
    spacing: 8

    onVisibleChanged: {
        if (visible)
            Qt.callLater(view._takeFocus) // qmllint disable type
    }
    function _takeFocus() {
        if (!view.visible || !view.Window.window)
            return
        const target = userNameField.text === "" ? userNameField : passwordField
        target.field.forceActiveFocus(Qt.TabFocusReason)
    }

    OutlinedField {
        id: userNameField
        objectName: "userNameField"
        label: L10n.userName
        verticalPadding: view.verticalPadding
        text: view.credentials ? view.credentials.userName : ""
        onEdited: (text) => view.credentials.userName = text
        onAccepted: view.accepted()
    }
    OutlinedField {
        id: passwordField
        objectName: "passwordField"
        label: L10n.password
        secret: true
        revealed: view.credentials ? view.credentials.showPassword : false
        verticalPadding: view.verticalPadding
        text: view.credentials ? view.credentials.password : ""
        errorText: view.credentials ? view.credentials.passwordErrorText : ""
        onEdited: (text) => view.credentials.password = text
        onAccepted: view.accepted()
    }
    RowLayout {
        objectName: view.showPasswordRowName
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: L10n.showPassword
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
        Switch {
            objectName: view.showPasswordSwitchName
            checked: view.credentials ? view.credentials.showPassword : false
            Accessible.name: L10n.showPassword
            onToggled: view.credentials.showPassword = checked
        }
    }
}
