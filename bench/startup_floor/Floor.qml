import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The smallest window of the same kind as the program's: a tool bar, a navigation rail and a list
// of two-line rows. After one second `rowCount` rows appear all at once.
ApplicationWindow {
    id: window
    width: 1024
    height: 720
    visible: true
    title: "Floor"
    Material.theme: Material.Light
    Material.primary: Material.Indigo
    Material.accent: Material.Indigo

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: "white"
        height: 56
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            Label {
                Layout.fillWidth: true
                text: window.title
                font.pixelSize: 20
            }
            ToolButton { text: "R" }
        }
    }

    Rectangle {
        id: rail
        width: 80
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: Material.background
        Column {
            anchors.top: parent.top
            anchors.topMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Repeater {
                model: ["Local", "Cloud", "More"]
                AbstractButton {
                    required property string modelData
                    width: 80
                    height: 56
                    contentItem: Label {
                        text: parent.modelData
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignBottom
                        font.pixelSize: 12
                    }
                }
            }
        }
    }

    ListView {
        objectName: "floorList"
        anchors.left: rail.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        clip: true
        cacheBuffer: 0
        model: rows
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            id: row
            required property string title
            required property string subtitle
            width: ListView.view.width
            contentItem: RowLayout {
                spacing: 16
                Rectangle {
                    width: 24
                    height: 24
                    radius: 4
                    color: row.palette.text
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: row.title
                        font.pixelSize: 16
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                    Label {
                        text: row.subtitle
                        opacity: 0.7
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
