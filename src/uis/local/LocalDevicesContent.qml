import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Nimbora

// The Local tab: the cameras found on the local network, sorted by IP address, each with its
// registration mark. Scans when first shown, on refresh and after each device dialog closes.
Item {
    id: content

    // The run's cloud client unless another is given; handed on to the device dialog.
    property QtObject cloudClient: CloudClient
    readonly property alias contentState: tabState

    function refresh() {
        tabState.refresh()
    }

    // Opens the information dialog of a device (a discovered one or one typed in by address);
    // a new scan starts when it has closed.
    function _showDeviceDialog(device) {
        const dialog = Dialogs.open("LocalDeviceInformationDialog.qml", Overlay.overlay, {
            device: device,
            knownAddresses: tabState.deviceAddresses(),
            cloudClient: content.cloudClient
        })
        if (dialog)
            dialog.closed.connect(function () { if (tabState) tabState.refresh() })
    }

    LocalDevicesContentState {
        id: tabState
        cloudClient: content.cloudClient
    }

    // The first scan starts once the window has shown its first frame (its five ticks from there).
    Component.onCompleted: FirstFrame.call(content, () => tabState.refresh())
    Component.onDestruction: tabState.leave()
    onVisibleChanged: visible ? tabState.comeBack() : tabState.leave()

    ListView {
        id: list
        objectName: "localDevicesList"
        anchors.fill: parent
        clip: true
        model: tabState.model
        // Only the rows on screen are made: a long list costs no more to show than a short one.
        cacheBuffer: 0
        ScrollBar.vertical: ScrollBar {}

        delegate: ItemDelegate {
            id: row
            required property int index
            required property string ipAddress
            required property string subtitle
            required property int mark
            required property string tooltip
            required property var device
            width: ListView.view.width
            onClicked: content._showDeviceDialog(device)

            contentItem: RowLayout {
                spacing: 16
                MaterialIcon {
                    id: markIcon
                    objectName: "registrationMark"
                    name: row.mark === LocalDevicesContentState.Registered ? "videocam"
                                                                            : "videocam_off"
                    // "Not Login": the crossed-out camera, outlined.
                    outlined: row.mark === LocalDevicesContentState.NotLogin
                    iconColor: row.palette.text
                    // The window's one shared tooltip, made at the first hover.
                    HoverHandler {
                        onHoveredChanged: hovered ? markIcon.ToolTip.show(row.tooltip)
                                                  : markIcon.ToolTip.hide()
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: row.ipAddress
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                    Label {
                        text: row.subtitle
                        textFormat: Text.PlainText
                        opacity: 0.7
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                    }
                }
            }

            Rectangle {
                visible: row.index > 0
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                color: row.palette.mid
                opacity: 0.5
            }
        }
    }
}
