import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The Cloud tab (and the body of the registration workflow's camera chooser): the current
// project's cameras under their camera groups. Refreshes when first shown while signed in.
//
//     CloudDevicesContent { cloudClient: client; choosable: true; onChosen: camera => ... }
Item {
    id: content
    objectName: "cloudDevicesContent"

    // The run's cloud client unless another is given.
    property CloudClient cloudClient: CloudClient
    property bool progressIndicatorEnabled: false
    // When true the information dialog offers "Choose", which emits chosen(camera).
    property bool choosable: false
    readonly property alias contentState: listState
    signal chosen(var camera)

    function refresh() {
        listState.startRefresh()
    }

    function _showCameraDialog(camera) {
        const dialog = Dialogs.open("CloudDeviceInformationDialog.qml", Overlay.overlay, {
            camera: camera,
            choosable: content.choosable
        })
        if (dialog)
            dialog.chosen.connect(function (chosenCamera) { listState.choose(chosenCamera) })
        return dialog
    }

    CloudDevicesContentState {
        id: listState
        caller: content.cloudClient
        progressIndicatorEnabled: content.progressIndicatorEnabled
        choosable: content.choosable
        onChosen: camera => content.chosen(camera)
    }

    Component.onCompleted: Qt.callLater(listState.firstShown) // qmllint disable type
    onCloudClientChanged: Qt.callLater(listState.firstShown) // qmllint disable type

    Label {
        objectName: "cloudLogInHint"
        anchors.fill: parent
        anchors.margins: Paddings.fullScreenDialog
        visible: !CommonState.loggedIn
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: L10n.cloudLogInHint
    }

    ColumnLayout {
        objectName: "cloudWaiting"
        anchors.centerIn: parent
        visible: CommonState.loggedIn && content.progressIndicatorEnabled && CommonState.searching
        spacing: 16
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: L10n.prepering
        }
    }

    // A failed read: what is shown stays, with why and a way to read again above it.
    Pane {
        id: failure
        objectName: "cloudFailure"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: list.visible && listState.failed
        height: visible ? implicitHeight : 0
        padding: 8
        leftPadding: 16
        Material.elevation: 1
        RowLayout {
            anchors.fill: parent
            spacing: 16
            Label {
                objectName: "cloudFailureText"
                Layout.fillWidth: true
                text: L10n.couldNotCommunicateWithNimbora
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "cloudTryAgainButton"
                flat: true
                text: L10n.tryAgain
                enabled: !CommonState.searching
                onClicked: listState.startRefresh()
            }
        }
    }

    ListView {
        id: list
        objectName: "cloudDeviceList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.top: failure.visible ? failure.bottom : parent.top
        visible: CommonState.loggedIn && !(content.progressIndicatorEnabled && CommonState.searching)
        clip: true
        model: listState.items
        ScrollBar.vertical: ScrollBar {}
        // One stop of Tab for the whole list; Up and Down move between its cameras (over the
        // group headings), Enter or Space opens one.
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: L10n.tabCloud
        function _isCamera(i) { return i >= 0 && i < count && listState.items[i].kind === "camera" }
        function _step(by) {
            for (let i = currentIndex + by; i >= 0 && i < count; i += by) {
                if (_isCamera(i)) {
                    currentIndex = i
                    return
                }
            }
        }
        Keys.onUpPressed: _step(-1)
        Keys.onDownPressed: _step(1)
        onActiveFocusChanged: if (activeFocus && !_isCamera(currentIndex)) _step(1)

        delegate: Loader {
            id: row
            required property var modelData
            required property int index
            width: ListView.view.width
            focus: ListView.isCurrentItem
            sourceComponent: modelData.kind === "group" ? groupRow
                           : modelData.kind === "camera" ? cameraRow : separatorRow

            // qmllint disable unqualified
            Component {
                id: groupRow
                Label {
                    objectName: "groupRow"
                    topPadding: 16
                    bottomPadding: 4
                    leftPadding: 16
                    rightPadding: 16
                    text: row.modelData.name
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.bold: true
                    color: Material.primary
                    elide: Text.ElideRight
                }
            }
            Component {
                id: cameraRow
                ItemDelegate {
                    objectName: "cameraRow"
                    height: 64
                    focus: true
                    focusPolicy: Qt.NoFocus
                    onClicked: content._showCameraDialog(row.modelData.camera)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.modelData.name + L10n.listSeparator + row.modelData.subtitle
                    FocusRing { target: parent }
                    contentItem: RowLayout {
                        spacing: 16
                        MaterialIcon {
                            name: "videocam"
                            iconColor: Material.foreground
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: 16
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: CustomUis.secondaryTextColor
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
            Component {
                id: separatorRow
                Item {
                    objectName: "separatorRow"
                    height: 1
                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        color: Material.dividerColor
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
