import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQml.Models
import Nimbora

// The account controls of the home screen's app bar: the account menu while signed in, the
// "Log in" button otherwise, with the "Logging in" and "logged out" dialogs.
//
//     AccountControls { cloudState: homeCloudState }
RowLayout {
    id: controls
    objectName: "accountControls"

    property HomePageCloudState cloudState
    // The account menu is made at the first sign-in, the "Logging in" box at the first "Log in"
    // (LogInDialog.qml) and the "logged out" box when first asked for: none is needed for the
    // window's first frame. All are null until then.
    property Menu accountMenu: null
    property Dialog logInDialog: null
    property Dialog loggedOutDialog: null
    spacing: 0

    function _logIn() { openLogInDialog() }

    // Opens the "Logging in" box, made on the first call and kept; gives it (null when it cannot
    // be made).
    function openLogInDialog() {
        if (!logInDialog) {
            const component = Qt.createComponent(CustomUis.viewUrl("LogInDialog.qml"))
            if (component.status !== Component.Ready) {
                console.warn(component.errorString())
                return null
            }
            logInDialog = component.createObject(controls, { cloudState: controls.cloudState })
        }
        logInDialog.open()
        return logInDialog
    }

    ToolButton {
        id: accountButton
        objectName: "accountMenuAction"
        visible: CommonState.loggedIn
        Layout.preferredWidth: 48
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

    function _makeAccountMenu() {
        if (!accountMenu)
            accountMenu = accountMenuComponent.createObject(accountButton)
    }
    // Kept once made, also over a log-out.
    Connections {
        target: CommonState
        function onLoggedInChanged() {
            if (CommonState.loggedIn)
                controls._makeAccountMenu()
        }
    }
    Component.onCompleted: if (CommonState.loggedIn) _makeAccountMenu()

    Component {
        id: accountMenuComponent
        Menu {
            id: accountMenu
            objectName: "accountMenu"
            parent: accountButton
            y: accountButton.height
            x: accountButton.width - width
            Material.foreground: Material.Grey

            Label {
                leftPadding: 8
                rightPadding: 8
                topPadding: 10
                text: L10n.loggedInAs
                font.pixelSize: 12
                opacity: 0.7
            }
            Label {
                objectName: "accountUser"
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 10
                text: controls.cloudState ? controls.cloudState.user : ""
                textFormat: Text.PlainText
                color: "black"
            }
            MenuSeparator {}
            Label {
                leftPadding: 8
                topPadding: 6
                bottomPadding: 4
                text: L10n.projects
                font.pixelSize: 12
                opacity: 0.7
            }
            // Inserted behind the "Projects" heading (the fourth entry), in list order.
            Instantiator {
                model: controls.cloudState ? controls.cloudState.projects : []
                delegate: MenuItem {
                    required property var modelData
                    objectName: "projectItem_" + modelData.id
                    leftPadding: 5
                    contentItem: RowLayout {
                        spacing: 8
                        MaterialIcon {
                            name: "check"
                            opacity: modelData.current ? 1 : 0
                            iconColor: Material.primary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: modelData.name
                            textFormat: Text.PlainText
                            color: "black"
                            elide: Text.ElideRight
                        }
                    }
                    onTriggered: controls.cloudState._setCurrentProjectID(modelData.id)
                }
                onObjectAdded: (index, object) => accountMenu.insertItem(4 + index, object)
                onObjectRemoved: (index, object) => accountMenu.removeItem(object)
            }
            MenuSeparator {}
            MenuItem {
                objectName: "logOutItem"
                text: L10n.logOut
                Material.foreground: "black"
                onTriggered: controls.cloudState.startLogOut()
            }
        }
    }

    ToolButton {
        objectName: "logInAction"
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
                controls.loggedOutDialog = loggedOutComponent.createObject(controls)
            controls.loggedOutDialog.open()
        }
    }

    Component {
        id: loggedOutComponent
        Dialog {
            objectName: "loggedOutDialog"
            parent: controls.Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(400, parent ? parent.width - 32 : 400)
            modal: true
            closePolicy: Popup.NoAutoClose
            title: L10n.loggedOut
            Label {
                width: parent ? parent.width : 300
                text: controls.cloudState ? controls.cloudState.loggedOutMessage
                                          : L10n.loginInformationHasBeenDeleted
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "loggedOutOk"
                    text: L10n.okTitleCase
                    flat: true
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
            }
            onAccepted: close()
            onClosed: if (controls.cloudState) controls.cloudState._loggedOutDialogClosed()
        }
    }
}
