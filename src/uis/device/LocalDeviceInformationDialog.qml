import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The information dialog of one camera on the local network: its details with copy buttons, the
// agent's listening countdown and registration state, and the per-camera operations.
//
//     LocalDeviceInformationDialog { device: someDevice }   then open()
//
// On a large window a box over the darkened window; on a small one the dialog fills the window,
// sliding in from the right. Each operation's dialog is opened by its file name and gets the
// camera as `device`. closed() tells that it is gone.
ResponsiveDialog {
    id: dialog
    objectName: "localDeviceInformationDialog"

    property device device
    // The addresses of the cameras the Local tab found (for the network settings).
    property var knownAddresses: []
    // The run's cloud client, handed to the registration workflow.
    property CloudClient cloudClient: CloudClient
    readonly property alias dialogState: dialogState

    title: L10n.deviceInformation
    boxWidth: 720
    boxHeight: 600
    boxMargin: 16
    escapeCloses: true
    // The keyboard starts on the first operation that can be chosen.
    initialFocusItem: _operations ? _operations.firstEntry : null // qmllint disable type
    // The shown list of operations (one Loader of the two shapes holds it).
    property Item _operations: null
    // The darker page of the design behind the box.
    dimColor: Qt.rgba(0, 0, 0, 0.32)
    fullWindowPadding: 0

    LocalDeviceInformationDialogState {
        id: dialogState
        cloudClient: dialog.cloudClient
        onWriteFailed: writeFailedAlert.open()
    }

    Binding {
        target: dialogState
        property: "device"
        value: dialog.device
    }

    onAboutToShow: dialogState.open()
    onClosed: dialogState.close()

    // Opens a workflow over this dialog; once it has closed, the agent is asked again so that
    // the rows and entries show what the workflow changed.
    function _openOperation(fileName, properties) {
        const opened = Dialogs.open(fileName, dialog.Overlay.overlay, properties)
        if (opened)
            opened.closed.connect(function () {
                if (dialogState)
                    dialogState.workflowClosed()
            })
        return opened
    }
    function _showRegistratorDialog(replacing) {
        _openOperation("DeviceRegistratorDialog.qml", {
            cloudClient: dialog.cloudClient,
            device: dialogState.device,
            projectId: dialogState.currentProjectID,
            adminPasswordNeeded: dialogState.adminPasswordNeeded,
            replacing: replacing,
            onFinishedCallback: function () { dialogState._updateRemainTime() }
        })
    }
    function _showRestorerDialog() {
        _openOperation("DeviceRestorerDialog.qml", {
            device: dialogState.device,
            adminPasswordNeeded: true
        })
    }
    function _setClientEnabled(enabled) {
        _openOperation("ClientEnablerDialog.qml", {
            device: dialogState.device,
            clientEnabled: enabled
        })
    }
    function _showSDCardFormatterDialog() {
        _openOperation("SDCardFormatterDialog.qml", { device: dialogState.device })
    }
    function _showNetworksettingDialog() {
        _openOperation("NetworkSettingDialog.qml", {
            device: dialogState.device,
            knownAddresses: dialog.knownAddresses
        })
    }
    function _showLogsReceiverDialog() {
        _openOperation("LogsReceiverDialog.qml", { device: dialogState.device })
    }

    function _copyText(title, value) {
        Clipboard.setText(value)
        dialogState._copyText(title)
    }

    component Heading: Label {
        width: parent ? parent.width : implicitWidth
        leftPadding: 16
        topPadding: 12
        bottomPadding: 4
        font.pixelSize: 13
        font.bold: true
        color: Material.accentColor
    }

    // qmllint disable unqualified
    Component {
        id: informationList
        Column {
            InformationRow {
                iconName: "settings_ethernet"
                title: L10n.deviceInfoIpAddress
                value: dialogState.device.ipAddress
                onCopyClicked: dialog._copyText(title, value)
            }
            InformationRow {
                iconName: "badge"
                title: L10n.deviceName
                value: dialogState.device.deviceName
                onCopyClicked: dialog._copyText(title, value)
            }
            InformationRow {
                iconName: "photo_camera"
                title: L10n.modelName
                value: dialogState.device.modelName
                onCopyClicked: dialog._copyText(title, value)
            }
            InformationRow {
                iconName: "pin"
                title: L10n.serialNumber
                value: dialogState.device.serialNumber
                onCopyClicked: dialog._copyText(title, value)
            }
            InformationRow {
                objectName: "listeningRow"
                iconName: "miscellaneous_services"
                title: dialogState.listeningText
                value: dialogState.statusLine
                copyable: false
            }
        }
    }

    Component {
        id: operationsList
        Column {
            id: operations
            // qmllint disable type
            readonly property Item firstEntry: [registerEntry, registerReplacingEntry, restoreEntry,
                                                clientSwitchEntry, backUpEntry, sdCardEntry]
                                               .find(entry => entry.enabled) || null
            // qmllint enable type
            Component.onCompleted: dialog._operations = operations
            Component.onDestruction: {
                if (dialog._operations === operations)
                    dialog._operations = null
            }

            Heading { text: L10n.deviceInfoNimboraOperations }
            OperationEntry {
                id: registerEntry
                objectName: "registerEntry"
                iconName: "cloud_upload"
                text: L10n.deviceInfoRegister
                enabled: dialogState.registerEnabled
                onClicked: dialog._showRegistratorDialog(false)
            }
            OperationEntry {
                id: registerReplacingEntry
                objectName: "registerReplacingEntry"
                iconName: "published_with_changes"
                text: L10n.deviceInfoRegisterReplacing
                enabled: dialogState.registerEnabled
                onClicked: dialog._showRegistratorDialog(true)
            }
            OperationEntry {
                id: restoreEntry
                objectName: "restoreEntry"
                iconName: "restore"
                text: L10n.deviceInfoRestore
                enabled: dialogState.restoreEnabled
                onClicked: dialog._showRestorerDialog()
            }
            OperationEntry {
                id: clientSwitchEntry
                objectName: "clientSwitchEntry"
                iconName: dialogState.clientEnabled ? "cloud_off" : "cloud_done"
                text: dialogState.clientSwitchText
                enabled: dialogState.clientSwitchEnabled
                onClicked: dialog._setClientEnabled(!dialogState.clientEnabled)
            }
            OperationEntry {
                id: backUpEntry
                objectName: "backUpEntry"
                iconName: "save_alt"
                text: L10n.deviceInfoBackUp
                enabled: dialogState.backUpEnabled && !dialogState.backingUp
                onClicked: dialogState._getConfig()
            }
            MenuSeparator { width: parent.width }
            Heading { text: L10n.deviceInfoOtherOperations }
            OperationEntry {
                id: sdCardEntry
                objectName: "sdCardEntry"
                iconName: "sd_card"
                text: L10n.formatASdCard
                onClicked: dialog._showSDCardFormatterDialog()
            }
            OperationEntry {
                objectName: "networkEntry"
                iconName: "lan"
                text: L10n.networkSettings
                onClicked: dialog._showNetworksettingDialog()
            }
            OperationEntry {
                objectName: "logsEntry"
                visible: dialogState.logsShown
                height: visible ? implicitHeight : 0
                iconName: "description"
                text: L10n.retrieveLogs
                onClicked: dialog._showLogsReceiverDialog()
            }
        }
    }
    // qmllint enable unqualified

    contentItem: Item {
        // Large window: the information and the operations side by side, "Close" below.
        ColumnLayout {
            objectName: "deviceInformationBox"
            visible: !dialog.fullWindow
            anchors.fill: parent
            spacing: 16
            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0
                ScrollView {
                    // Vertical only: a hidden horizontal bar would still take presses along the bottom edge.
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                    Layout.preferredWidth: 310
                    Layout.fillHeight: true
                    contentWidth: availableWidth
                    // A pane taller than the box shows its scroll bar, so the rows below are found.
                    ScrollBar.vertical.policy: contentHeight > availableHeight
                                               ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    Loader {
                        width: 310
                        sourceComponent: dialog.fullWindow ? null : informationList
                    }
                }
                ToolSeparator {
                    orientation: Qt.Vertical
                    Layout.fillHeight: true
                }
                ScrollView {
                    // Vertical only: a hidden horizontal bar would still take presses along the bottom edge.
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                    objectName: "operationsPane"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: availableWidth
                    ScrollBar.vertical.policy: contentHeight > availableHeight
                                               ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    Loader {
                        width: parent ? parent.width : 250
                        sourceComponent: dialog.fullWindow ? null : operationsList
                    }
                }
            }
            Button {
                objectName: "closeButton"
                Layout.alignment: Qt.AlignRight
                flat: true
                text: L10n.close
                onClicked: dialog.close()
            }
        }

        // Small window: one scrolling list under the app bar.
        ScrollView {
            // Vertical only: a hidden horizontal bar would still take presses along the bottom edge.
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            visible: dialog.fullWindow
            anchors.fill: parent
            contentWidth: availableWidth
            ScrollBar.vertical.policy: contentHeight > availableHeight
                                       ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            Column {
                width: parent ? parent.width : 320
                Loader {
                    width: parent.width
                    sourceComponent: dialog.fullWindow ? informationList : null
                }
                MenuSeparator { width: parent.width }
                Loader {
                    width: parent.width
                    sourceComponent: dialog.fullWindow ? operationsList : null
                }
            }
        }
    }

    Dialog {
        id: writeFailedAlert
        objectName: "unableToWriteAlert"
        // Fully closed, it no longer covers the dialog under it, whose Escape works again.
        onClosed: dialog._readCovered()
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: L10n.deviceInfoUnableToWrite
        standardButtons: Dialog.NoButton
        footer: DialogButtonBox {
            Button {
                text: L10n.okTitleCase
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
            }
        }
    }
}
