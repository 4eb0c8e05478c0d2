import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// "Register selected…": the cameras checked in the Local tab registered together into the current
// project, a row per camera with its group, its name, its progress and its outcome.
//
//     Dialogs.open("RegisterSelectedDialog.qml", over, { devices: [...], cloudClient: client })
//
// On a large window a wide box with a table; on a small one the whole window, each camera a card.
ResponsiveDialog {
    id: dialog
    objectName: "registerSelectedDialog"

    property CloudClient cloudClient: CloudClient
    property var devices: []
    // Whether the workflow runs (screenshot scenes that only show a step turn it off).
    property bool interactive: true
    readonly property alias dialogState: dialogState

    title: dialogState.title
    boxWidth: 1040
    boxHeight: 640
    closeIconEnabled: dialogState.closable || dialogState.stoppable
    closeIconToolTip: dialogState.stoppable ? L10n.cancel : L10n.close
    closeIconCloses: false
    onCloseIconClicked: {
        if (dialogState.stoppable)
            dialogState.stop()
        else if (dialogState.closable)
            dialog.close()
    }

    RegisterSelectedDialogState {
        id: dialogState
        cloudClient: dialog.cloudClient
        devices: dialog.devices
    }

    onOpened: if (interactive) dialogState.start()

    contentItem: Item {
        implicitWidth: 640
        implicitHeight: 480

        // Opening, and what stops the dialog there.
        ColumnLayout {
            anchors.fill: parent
            visible: !dialogState.showsTable
            spacing: 16
            Item { Layout.fillHeight: true }
            BusyIndicator {
                objectName: "spinner"
                Layout.alignment: Qt.AlignHCenter
                visible: dialogState.busy
                running: visible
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
            Item { Layout.fillHeight: true }
            Button {
                objectName: "endButton"
                Layout.alignment: Qt.AlignRight
                visible: dialogState.ended
                flat: true
                text: L10n.exit
                onClicked: dialog.close()
            }
        }

        ColumnLayout {
            anchors.fill: parent
            visible: dialogState.showsTable
            spacing: 8

            // The group for every camera and the names, while the user chooses.
            Flow {
                objectName: "formControls"
                Layout.fillWidth: true
                visible: dialogState.editable
                spacing: 8
                Flow {
                    width: parent.width
                    spacing: 8
                    Label {
                        height: commonGroup.height
                        verticalAlignment: Text.AlignVCenter
                        text: L10n.columnCameraGroup
                    }
                    ComboBox {
                        id: commonGroup
                        objectName: "commonGroupBox"
                        width: 200
                        model: dialogState.groupNames
                        currentIndex: dialogState.commonGroupIndex
                        enabled: dialogState.sameGroupForAll
                        onActivated: index => dialogState.commonGroupIndex = index
                        Accessible.name: L10n.columnCameraGroup
                    }
                    CheckBox {
                        objectName: "sameGroupForAll"
                        text: L10n.sameGroupForAll
                        checked: dialogState.sameGroupForAll
                        onToggled: dialogState.sameGroupForAll = checked
                    }
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    Label {
                        height: patternField.height
                        verticalAlignment: Text.AlignVCenter
                        text: L10n.namePattern
                    }
                    TextField {
                        id: patternField
                        objectName: "namePatternField"
                        width: Math.min(300, parent.width)
                        placeholderText: L10n.namePatternHint.arg("{n}")
                        text: dialogState.namePattern
                        onTextEdited: dialogState.namePattern = text
                        onAccepted: dialogState.applyNamePattern()
                        selectByMouse: true
                        ToolTip.visible: activeFocus
                        ToolTip.text: L10n.namePatternHint.arg("{n}")
                        Accessible.name: L10n.namePattern
                        Accessible.description: L10n.namePatternHint.arg("{n}")
                    }
                    Button {
                        objectName: "applyPatternButton"
                        flat: true
                        text: L10n.applyNamePattern
                        enabled: dialogState.namePattern.trim() !== ""
                        onClicked: dialogState.applyNamePattern()
                    }
                    Button {
                        objectName: "useDeviceNamesButton"
                        flat: true
                        text: L10n.useDeviceNames
                        onClicked: dialogState.useDeviceNames()
                    }
                }
            }

            // The admin password, once for every camera that needs it.
            ColumnLayout {
                objectName: "passwordBlock"
                Layout.fillWidth: true
                visible: dialogState.passwordNeeded && (dialogState.editable || dialogState.retryEnabled
                                                        || dialogState.passwordError !== "")
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: L10n.adminPasswordCheckedPerCamera
                    color: CustomUis.secondaryTextColor
                }
                TextField {
                    id: passwordField
                    objectName: "batchPasswordField"
                    Layout.preferredWidth: 280
                    Layout.maximumWidth: parent.width
                    placeholderText: L10n.adminPasswordForTheCameras
                    echoMode: TextInput.Password
                    passwordCharacter: "•"
                    text: dialogState.adminPassword
                    onTextEdited: dialogState.adminPassword = text
                    enabled: dialogState.editable || dialogState.retryEnabled
                    Accessible.name: L10n.adminPasswordForTheCameras
                    Accessible.passwordEdit: true
                }
                Label {
                    objectName: "batchPasswordError"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: dialogState.passwordError
                    color: Material.color(Material.Red)
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }

            // The table's head (a large window).
            RowLayout {
                objectName: "tableHead"
                Layout.fillWidth: true
                visible: !dialog.fullWindow
                spacing: 8
                Item { Layout.preferredWidth: 32 }
                HeadLabel { text: L10n.exportColumnIpAddress; Layout.preferredWidth: 105 }
                HeadLabel { text: L10n.exportColumnSerialNumber; Layout.preferredWidth: 105 }
                HeadLabel { text: L10n.exportColumnModelName; Layout.preferredWidth: 70 }
                HeadLabel { text: L10n.exportColumnDeviceName; Layout.preferredWidth: 115 }
                HeadLabel { text: L10n.columnCameraGroup; Layout.preferredWidth: 130 }
                HeadLabel { text: L10n.cameraName; Layout.preferredWidth: 130 }
                HeadLabel { text: L10n.columnOutcome; Layout.fillWidth: true }
            }

            // While the batch runs the rows tell its progress: nothing here animates with every
            // frame, so the row updates never wait for the render thread.
            ListView {
                id: table
                objectName: "batchRows"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: dialogState.rows
                cacheBuffer: 0
                spacing: dialog.fullWindow ? 8 : 0
                ScrollBar.vertical: ScrollBar {}
                activeFocusOnTab: false
                delegate: dialog.fullWindow ? cardDelegate : rowDelegate
            }

            Label {
                objectName: "batchSummary"
                Layout.fillWidth: true
                visible: text !== ""
                text: dialogState.summary
                wrapMode: Text.Wrap
                font.bold: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Flow {
                Layout.fillWidth: true
                layoutDirection: Qt.RightToLeft
                spacing: 8
                Button {
                    objectName: "registerButton"
                    visible: dialogState.editable
                    enabled: dialogState.registerEnabled
                    highlighted: true
                    text: L10n.registerCameras
                    onClicked: dialogState.registerCameras()
                }
                Button {
                    objectName: "closeButton"
                    visible: dialogState.closable && !dialogState.busy
                    flat: true
                    text: dialogState.editable ? L10n.cancel : L10n.close
                    onClicked: dialog.close()
                }
                Button {
                    objectName: "stopButton"
                    visible: dialogState.stoppable
                    flat: true
                    text: L10n.cancel
                    onClicked: dialogState.stop()
                }
                Button {
                    objectName: "retryButton"
                    visible: dialogState.retryEnabled
                    flat: true
                    text: L10n.retryFailed
                    enabled: !dialogState.passwordNeeded || dialogState.adminPassword !== ""
                    onClicked: dialogState.retryFailed()
                }
                Button {
                    objectName: "saveReportButton"
                    visible: dialogState.showsSaveReport
                    flat: true
                    text: L10n.saveReport
                    enabled: !dialogState.reportBusy
                    onClicked: dialogState.saveReport()
                }
            }
        }
    }

    component HeadLabel: Label {
        font.bold: true
        color: CustomUis.secondaryTextColor
        wrapMode: Text.Wrap
    }

    // A camera's row as the cells read it: its roles and the dialog's state.
    component BatchRow: Item {
        required property int index
        required property string ipAddress
        required property string serialNumber
        required property string modelName
        required property string deviceName
        required property int groupIndex
        required property string groupName
        required property string name
        required property bool included
        required property bool includable
        required property bool replacing
        required property string note
        required property string status
        required property int tone
        property RegisterSelectedDialogState batchState
        objectName: "batchRow " + ipAddress
        width: ListView.view.width
    }

    // A row of the table (a large window).
    Component {
        id: rowDelegate
        BatchRow {
            id: tableRow
            batchState: dialogState // qmllint disable unqualified
            implicitHeight: Math.max(48, line.implicitHeight + 8)

            RowLayout {
                id: line
                anchors.fill: parent
                anchors.topMargin: 4
                anchors.bottomMargin: 4
                spacing: 8
                IncludeBox { row: tableRow; Layout.preferredWidth: 32 }
                CellLabel { text: tableRow.ipAddress; Layout.preferredWidth: 105 }
                CellLabel { text: tableRow.serialNumber; Layout.preferredWidth: 105 }
                CellLabel { text: tableRow.modelName; Layout.preferredWidth: 70 }
                CellLabel { text: tableRow.deviceName; Layout.preferredWidth: 115 }
                GroupCell { row: tableRow; Layout.preferredWidth: 130 }
                NameCell { row: tableRow; Layout.preferredWidth: 130 }
                StatusCell { row: tableRow; Layout.fillWidth: true }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: tableRow.palette.mid
                opacity: 0.5
            }
        }
    }

    // A card per camera (a small window).
    Component {
        id: cardDelegate
        BatchRow {
            id: cardRow
            batchState: dialogState // qmllint disable unqualified
            implicitHeight: card.implicitHeight

            Pane {
                id: card
                width: parent.width
                Material.elevation: 1
                padding: 12

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        IncludeBox { row: cardRow }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            CellLabel {
                                text: cardRow.ipAddress
                                font.pixelSize: 16
                                Layout.fillWidth: true
                            }
                            CellLabel {
                                text: [cardRow.deviceName, cardRow.modelName, cardRow.serialNumber]
                                      .filter(part => part !== "") // qmllint disable type
                                      .join(L10n.listSeparator)
                                color: CustomUis.secondaryTextColor
                                Layout.fillWidth: true
                            }
                        }
                    }
                    GroupCell { row: cardRow; Layout.fillWidth: true; labelled: true }
                    NameCell { row: cardRow; Layout.fillWidth: true; labelled: true }
                    StatusCell { row: cardRow; Layout.fillWidth: true }
                }
            }
        }
    }

    component CellLabel: Label {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        Layout.alignment: Qt.AlignVCenter
    }

    // Whether the camera is registered: checked by default, unchecked for one already registered
    // (checked, it goes in place of its record); none for one left out.
    component IncludeBox: CheckBox {
        property BatchRow row
        objectName: "includeBox"
        visible: row.includable
        enabled: row.batchState.editable
        checked: row.included
        onToggled: row.batchState.setRowIncluded(row.index, checked)
        Accessible.name: L10n.includeCamera.arg(row.ipAddress)
    }

    component GroupCell: Item {
        id: groupCell
        property BatchRow row
        // A card says what the value is.
        property bool labelled: false
        readonly property bool editing: row.batchState.editable && !row.replacing && row.includable
        implicitHeight: groupBox.visible ? groupBox.implicitHeight : groupText.implicitHeight
        ComboBox {
            id: groupBox
            objectName: "groupBox"
            anchors.left: parent.left
            anchors.right: parent.right
            visible: groupCell.editing
            enabled: groupCell.row.included
            model: groupCell.row.batchState.groupNames
            currentIndex: groupCell.row.groupIndex
            onActivated: index => groupCell.row.batchState.setRowGroup(groupCell.row.index, index)
            Accessible.name: L10n.columnCameraGroup + L10n.listSeparator + groupCell.row.ipAddress
        }
        Label {
            id: groupText
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: !groupBox.visible
            text: groupCell.row.replacing || !groupCell.row.includable
                  || groupCell.row.groupName === "" ? ""
                  : groupCell.labelled ? L10n.columnCameraGroup + L10n.labelValueSeparator
                                         + groupCell.row.groupName
                  : groupCell.row.groupName
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
    }

    component NameCell: Item {
        id: nameCell
        property BatchRow row
        property bool labelled: false
        readonly property bool editing: row.batchState.editable && !row.replacing && row.includable
        implicitHeight: nameField.visible ? nameField.implicitHeight : nameText.implicitHeight
        TextField {
            id: nameField
            objectName: "nameField"
            anchors.left: parent.left
            anchors.right: parent.right
            visible: nameCell.editing
            enabled: nameCell.row.included
            text: nameCell.row.name
            placeholderText: L10n.cameraName
            selectByMouse: true
            onTextEdited: nameCell.row.batchState.setRowName(nameCell.row.index, text)
            Accessible.name: L10n.cameraName + L10n.listSeparator + nameCell.row.ipAddress
        }
        Label {
            id: nameText
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: !nameField.visible
            text: !nameCell.row.includable || !nameCell.row.included
                  || nameCell.row.name === "" ? ""
                  : nameCell.labelled ? L10n.cameraName + L10n.labelValueSeparator
                                        + nameCell.row.name
                  : nameCell.row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
    }

    // The note (left out, or registered already) and the progress or outcome.
    component StatusCell: ColumnLayout {
        id: statusCell
        property BatchRow row
        spacing: 0
        Label {
            objectName: "rowNote"
            Layout.fillWidth: true
            visible: text !== "" && (statusCell.row.batchState.editable
                                     || !statusCell.row.includable)
            text: statusCell.row.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: CustomUis.secondaryTextColor
            font.pixelSize: 12
        }
        Label {
            objectName: "rowStatus"
            Layout.fillWidth: true
            visible: text !== ""
            text: statusCell.row.status
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: statusCell.row.tone === RegisterSelectedDialogState.BadTone
                   ? Material.color(Material.Red)
                   : statusCell.row.tone === RegisterSelectedDialogState.GoodTone
                     ? CustomUis.registeredColor : Material.foreground
            Accessible.role: Accessible.StaticText
            Accessible.name: statusCell.row.ipAddress + L10n.listSeparator + text
        }
    }
}
