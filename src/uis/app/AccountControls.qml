import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The account controls of the home screen's app bar: the account menu while signed in, the
// "Log in" button otherwise, with the "Logging in" and "logged out" dialogs.
//
//     AccountControls { cloudState: homeCloudState }
RowLayout {
    id: controls
    objectName: "accountControls"

    property HomePageCloudState cloudState
    // The account menu (AccountMenu.qml) is made with the account button at sign-in, the "Logging
    // in" box (LogInDialog.qml) at the first "Log in" and the "logged out" box
    // (LoggedOutDialog.qml) when first asked for: none is needed for the window's first frame, and
    // their files are compiled when first made, not with the window. All are null until then (the
    // menu again after a log-out).
    property QtObject accountMenu: null
    property QtObject logInDialog: null
    property QtObject loggedOutDialog: null
    spacing: 0

    function _logIn() { openLogInDialog() }

    // Opens the "Logging in" box, made on the first call and kept; gives it (null when it cannot
    // be made).
    function openLogInDialog() {
        if (!logInDialog)
            logInDialog = Dialogs.make("LogInDialog.qml", controls, { cloudState: controls.cloudState })
        if (logInDialog)
            logInDialog.open()
        return logInDialog
    }

    // The account button and its menu are made at each sign-in and go with the log-out: a run
    // that is signed out never needs them.
    Loader {
        id: accountButtonLoader
        active: CommonState.loggedIn
        visible: active
        Layout.preferredWidth: 48
        sourceComponent: ToolButton {
            id: accountButton
            objectName: "accountMenuAction"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { target: accountButton; shown: accountButton.visualFocus; border.color: "white" }
            contentItem: MaterialIcon {
                name: "person"
                iconColor: "white"
            }
            ToolTip.visible: hovered
            ToolTip.text: L10n.accountMenu
            ToolTip.delay: 500
            Accessible.name: L10n.accountMenu
            onClicked: {
                const menu = controls.accountMenu
                if (menu)
                    menu.visible ? menu.close() : menu.open()
            }
        }
        onLoaded: controls.accountMenu = Dialogs.make("AccountMenu.qml", item,
                                                       { cloudState: controls.cloudState })
    }

    ToolButton {
        id: logInButton
        objectName: "logInAction"
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        FocusRing { target: logInButton; shown: logInButton.visualFocus; border.color: "white" }
        visible: !CommonState.loggedIn
        enabled: controls.cloudState && controls.cloudState.initialized && !CommonState.loggedIn
        Layout.preferredWidth: 48
        contentItem: MaterialIcon {
            name: "person_off"
            outlined: true
            iconColor: parent.enabled ? "white" : Qt.rgba(1, 1, 1, 0.5)
        }
        ToolTip.visible: hovered
        ToolTip.text: L10n.logIn
        ToolTip.delay: 500
        Accessible.name: L10n.logIn
        onClicked: controls._logIn()
    }

    Connections {
        target: controls.cloudState
        function onLoggedOutDialogRequested() {
            if (!controls.loggedOutDialog)
                controls.loggedOutDialog = Dialogs.make("LoggedOutDialog.qml", controls.Overlay.overlay,
                                                        { cloudState: controls.cloudState })
            if (controls.loggedOutDialog)
                controls.loggedOutDialog.open() // qmllint disable type
        }
    }
}
