import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// Registers a camera of the local network into a camera group of the current cloud project, as a
// new camera or in place of a registered one (replacing).
//
//     DeviceRegistratorDialog { cloudClient: client; device: someDevice; projectId: id;
//                               adminPasswordNeeded: flag; replacing: false;
//                               onFinishedCallback: function () { ... } }   then open()
//
// On a large window a 500 × 300 box; on a small one the dialog fills the window under an app bar
// whose close icon leaves it while the user chooses and stops the workflow while it waits ("Cancel"
// in the box). The group list is a 300 × 300 box of radio
// rows; the camera chooser fills the window, sliding up, around the Cloud tab's list.
ResponsiveDialog {
    id: dialog
    objectName: "deviceRegistratorDialog"

    property CloudClient cloudClient: null
    property device device
    property string projectId
    property bool adminPasswordNeeded: false
    property bool replacing: false
    // Called once the registration has been confirmed.
    property var onFinishedCallback: null
    // Whether the workflow runs (screenshot scenes that only show a step turn it off).
    property bool interactive: true
    readonly property alias dialogState: dialogState
    readonly property alias groupListPopup: groupList
    readonly property alias cameraChooser: chooser

    title: dialogState.title
    boxWidth: 500 + 2 * 24
    // The close icon leaves the dialog while the user chooses, and stops the workflow while it
    // waits for the cloud or the camera.
    closeIconEnabled: dialogState.closable || dialogState.stoppable
    closeIconToolTip: L10n.cancel
    closeIconCloses: false
    escapeLeaves: true
    escapeEnds: dialogState.ended || (!dialog.fullWindow && dialogState.nextVisible)
    onCloseIconClicked: {
        if (dialogState.stoppable)
            dialogState.stop()
        else
            dialog.close()
    }

    DeviceRegistratorDialogState {
        id: dialogState
        cloudClient: dialog.cloudClient
        projectId: dialog.projectId
        adminPasswordNeeded: dialog.adminPasswordNeeded
        replacing: dialog.replacing
        onAdminPasswordRequested: {
            if (dialog.interactive)
                // Over this dialog, in its window: the state object has none of its own.
                Dialogs.askAdminPassword(dialog.Overlay.overlay, dialogState.adminPasswordState)
        }
        onCameraChooserRequested: {
            if (dialog.interactive)
                chooser.open()
        }
        // The cloud camera dialog's "Choose" has closed that dialog; the chooser follows.
        onCameraChooserDone: chooser.close()
        onFinished: {
            if (dialog.onFinishedCallback)
                dialog.onFinishedCallback() // qmllint disable type
        }
        onCloseRequested: dialog.close()
    }

    Binding {
        target: dialogState
        property: "device"
        value: dialog.device
    }

    onOpened: if (interactive) dialogState.start()

    // The content is 500 × 300 in the box (taller only when a text needs more), the whole
    // window under the app bar otherwise.
    contentItem: Item {
        implicitWidth: 500
        implicitHeight: Math.max(300, column.implicitHeight)

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 16

            // The new-registration form. A Column, not a layout: it places each row after the
            // height the row has once its text is wrapped.
            Column {
                objectName: "form"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: dialogState.showsForm
                spacing: 8
                // The form appears once the cloud has answered: the keyboard goes to the name.
                onVisibleChanged: {
                    if (visible && dialog.opened)
                        Qt.callLater(() => cameraNameField.forceActiveFocus(Qt.TabFocusReason)) // qmllint disable type
                }

                Label {
                    objectName: "formIntroduction"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: dialogState.formIntroduction
                }
                Label {
                    width: parent.width
                    topPadding: 8
                    wrapMode: Text.Wrap
                    text: L10n.chooseACameraGroup
                    font.bold: true
                }
                Button {
                    objectName: "groupButton"
                    width: parent.width
                    height: 50
                    highlighted: true
                    Material.background: Material.accentColor
                    Material.foreground: "white"
                    // qmllint disable type
                    Accessible.name: [L10n.chooseACameraGroup, dialogState.selectedGroupName]
                                     .filter(part => part !== "").join(L10n.listSeparator)
                    // qmllint enable type
                    contentItem: RowLayout {
                        Label {
                            objectName: "selectedGroupName"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: dialogState.selectedGroupName
                            elide: Text.ElideRight
                            color: "white"
                        }
                        MaterialIcon {
                            name: "arrow_drop_down"
                            iconColor: "white"
                        }
                    }
                    onClicked: groupList.open()
                }
                Label {
                    width: parent.width
                    topPadding: 8
                    wrapMode: Text.Wrap
                    text: L10n.enterTheCameraName
                    font.bold: true
                }
                TextField {
                    id: cameraNameField
                    objectName: "cameraNameField"
                    width: parent.width
                    placeholderText: L10n.cameraName
                    Accessible.name: L10n.cameraName
                    text: dialogState.cameraName
                    onTextEdited: dialogState.cameraName = text
                }
                Label {
                    objectName: "formHint"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: L10n.whenTheNetworkCameraIsReadyPressNext
                }
            }

            // Every other step: a spinner or the check mark, the step's text and, while choosing,
            // the "Choose" button.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !dialogState.showsForm
                spacing: 16

                Item { Layout.fillHeight: true }
                BusyIndicator {
                    objectName: "spinner"
                    Layout.alignment: Qt.AlignHCenter
                    visible: dialogState.busy
                    running: visible
                    Accessible.name: dialogState.message !== "" ? dialogState.message : dialog.title
                }
                MaterialIcon {
                    objectName: "checkMark"
                    Layout.alignment: Qt.AlignHCenter
                    visible: dialogState.showsCheckMark
                    name: "check_circle"
                    size: 96
                    iconColor: Material.accentColor
                }
                Label {
                    objectName: "message"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: dialogState.message
                    font.pixelSize: 16
                }
                Button {
                    objectName: "chooseButton"
                    Layout.alignment: Qt.AlignHCenter
                    visible: dialogState.showsChooseButton
                    highlighted: true
                    text: L10n.choose
                    onClicked: dialogState._showCloudDeviceChooserDialog()
                }
                Item { Layout.fillHeight: true }
            }

            RowLayout {
                Layout.fillWidth: true
                visible: dialogState.nextVisible || dialogState.ended ||
                         (dialogState.stoppable && !dialog.fullWindow)
                spacing: 8

                Item { Layout.fillWidth: true }
                Button {
                    objectName: "stopButton"
                    visible: dialogState.stoppable && !dialog.fullWindow
                    flat: true
                    text: L10n.cancel
                    onClicked: dialogState.stop()
                }
                Button {
                    objectName: "cancelButton"
                    visible: dialogState.nextVisible && !dialog.fullWindow
                    flat: true
                    text: L10n.cancel
                    onClicked: dialog.close()
                }
                Button {
                    objectName: "nextButton"
                    visible: dialogState.nextVisible
                    enabled: dialogState.nextEnabled
                    flat: true
                    text: L10n.next
                    onClicked: dialogState.next()
                }
                Button {
                    objectName: "endButton"
                    visible: dialogState.ended
                    flat: true
                    text: dialogState.endButtonText
                    onClicked: dialog.close()
                }
            }
        }
    }

    // The camera groups: a 300 × 300 box with a radio row per group.
    Dialog {
        id: groupList
        objectName: "groupList"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(300, parent ? parent.width - 32 : 300)
        height: Math.min(300, parent ? parent.height - 32 : 300)
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // Fully closed, it no longer covers the registration, whose Escape works again.
        onClosed: dialog._readCovered()
        // The keyboard starts on the chosen group; Up and Down move, Enter or Space choose.
        onOpened: {
            groupListView.currentIndex = Math.max(0, dialogState.selectedGroupIndex)
            groupListView.forceActiveFocus()
        }

        contentItem: ListView {
            id: groupListView
            clip: true
            model: dialogState.cameraGroupNames
            activeFocusOnTab: true
            keyNavigationWraps: false
            Accessible.role: Accessible.List
            Accessible.name: L10n.chooseACameraGroup
            ScrollBar.vertical: ScrollBar {}
            // qmllint disable unqualified
            delegate: ItemDelegate {
                id: groupRow
                required property int index
                required property string modelData
                objectName: "groupRow"
                width: ListView.view.width
                focusPolicy: Qt.NoFocus
                focus: ListView.isCurrentItem
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData
                Accessible.checkable: true
                Accessible.checked: index === dialogState.selectedGroupIndex
                FocusRing { target: groupRow; shown: groupRow.activeFocus }
                contentItem: RowLayout {
                    RadioButton {
                        objectName: "groupRadio"
                        focusPolicy: Qt.NoFocus
                        Accessible.ignored: true
                        checked: groupRow.index === dialogState.selectedGroupIndex
                        onClicked: {
                            dialogState.selectCameraGroup(groupRow.index)
                            groupList.close()
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: groupRow.modelData
                        elide: Text.ElideRight
                    }
                }
                onClicked: {
                    dialogState.selectCameraGroup(groupRow.index)
                    groupList.close()
                }
            }
            // qmllint enable unqualified
        }
    }

    // The camera chooser: the whole window, sliding up, around the Cloud tab's list.
    ResponsiveDialog {
        id: chooser
        objectName: "cameraChooser"
        onClosed: dialog._readCovered()
        // The chooser fills the window on every size.
        alwaysFullWindow: true
        escapeCloses: true
        title: L10n.chooseADeviceToReplace
        closeIconToolTip: L10n.close
        fullWindowPadding: 0
        slideUp: true

        contentItem: Loader {
            active: chooser.visible
            sourceComponent: CloudDevicesContent {
                cloudClient: dialog.cloudClient // qmllint disable unqualified
                progressIndicatorEnabled: true
                choosable: true
                onChosen: camera => dialogState.chooseCamera(camera)
            }
        }
    }
}
