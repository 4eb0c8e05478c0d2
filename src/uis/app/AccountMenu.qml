import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQml.Models
import Nimbora

// The account menu of the app bar while signed in: who is signed in, the projects (the current one
// checked) and "Log out". AccountControls makes it under its account button at the first sign-in.
//
//     AccountMenu { cloudState: homeCloudState }   // made with the button as its parent
Menu {
    id: accountMenu
    objectName: "accountMenu"

    property HomePageCloudState cloudState

    y: parent ? parent.height : 0
    x: parent ? parent.width - width : 0
    Material.foreground: Material.Grey

    Label {
        leftPadding: 8
        rightPadding: 8
        topPadding: 10
        text: L10n.loggedInAs
        font.pixelSize: 12
        color: CustomUis.secondaryTextColor
    }
    Label {
        objectName: "accountUser"
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 10
        text: accountMenu.cloudState ? accountMenu.cloudState.user : ""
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
        color: CustomUis.secondaryTextColor
    }
    // Inserted behind the "Projects" heading (the fourth entry), in list order.
    Instantiator {
        model: accountMenu.cloudState ? accountMenu.cloudState.projects : []
        delegate: MenuItem {
            id: projectItem
            required property var modelData
            objectName: "projectItem_" + modelData.id
            leftPadding: 5
            contentItem: RowLayout {
                spacing: 8
                MaterialIcon {
                    name: "check"
                    opacity: projectItem.modelData.current ? 1 : 0
                    iconColor: Material.primary
                }
                Label {
                    Layout.fillWidth: true
                    text: projectItem.modelData.name
                    textFormat: Text.PlainText
                    color: "black"
                    elide: Text.ElideRight
                }
            }
            onTriggered: accountMenu.cloudState._setCurrentProjectID(projectItem.modelData.id) // qmllint disable unqualified
        }
        onObjectAdded: (index, object) => accountMenu.insertItem(4 + index, object)
        onObjectRemoved: (index, object) => accountMenu.removeItem(object)
    }
    MenuSeparator {}
    MenuItem {
        objectName: "logOutItem"
        text: L10n.logOut
        Material.foreground: "black"
        onTriggered: accountMenu.cloudState.startLogOut()
    }
}
