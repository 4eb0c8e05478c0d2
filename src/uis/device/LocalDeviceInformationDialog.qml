import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The information dialog of one camera on the local network: its details with copy buttons, the
// agent's listening countdown and registration state, and the per-camera operations.
//
//     LocalDeviceInformationDialog { device: someDevice; cloudClient: client }   then open()
//
// On a large window a transparent page over the window holds a centred box; on a small one the
// dialog fills the window, sliding in from the right. closed() tells that it is gone.
Popup {
    id: dialog
    objectName: "localDeviceInformationDialog"

    property var device
    property QtObject cloudClient: null
    readonly property alias dialogState: dialogState
    readonly property bool large: parent ? CustomUis.largeScreen(parent.width) : true

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 640
    height: parent ? parent.height : 480
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        // Large window: the page dims the window behind the box, as a modal dialog does.
        color: dialog.large ? Qt.rgba(0, 0, 0, 0.32) : Material.backgroundColor
    }

    enter: Transition {
        NumberAnimation {
            property: "x"
            from: dialog.large ? 0 : (dialog.parent ? dialog.parent.width : 0)
            to: 0
            duration: dialog.large ? 0 : TransitionBuilders.duration
            easing.type: TransitionBuilders.easing
        }
    }

    LocalDeviceInformationDialogState {
        id: dialogState
        cloudClient: dialog.cloudClient
        onWriteFailed: writeFailedAlert.open()
    }

    Binding {
        target: dialogState
        property: "device"
        value: dialog.device
        when: dialog.device !== undefined && dialog.device !== null
    }

    onAboutToShow: dialogState.open()
    onClosed: dialogState.close()

    // Opens the dialog of an operation by the name of its view, when that view exists.
    function openOperation(fileName, properties, afterCreation) {
        if (!CustomUis.hasView(fileName))
            return null
        const component = Qt.createComponent(CustomUis.viewUrl(fileName))
        if (component.status !== Component.Ready) {
            console.warn(fileName, component.errorString())
            return null
        }
        const operation = component.createObject(Overlay.overlay, properties)
        if (!operation)
            return null
        if (afterCreation)
            afterCreation(operation)
        operation.closed.connect(function () { operation.destroy() })
        operation.open()
        return operation
    }

    function _showRegistratorDialog(replacing) {
        openOperation("DeviceRegistratorDialog.qml", {
            cloudClient: dialog.cloudClient,
            device: dialogState.device,
            projectId: dialogState.currentProjectID,
            adminPasswordNeeded: dialogState.adminPasswordNeeded,
            replacing: replacing,
            onFinishedCallback: function () { dialogState._updateRemainTime() }
        })
    }
    function _showRestorerDialog() {
        openOperation("DeviceRestorerDialog.qml", {
            device: dialogState.device,
            adminPasswordNeeded: true
        })
    }
    function _setClientEnabled(enabled) {
        openOperation("ClientEnablerDialog.qml", {
            device: dialogState.device,
            clientEnabled: enabled
        })
    }
    function _showSDCardFormatterDialog() {
        openOperation("SDCardFormatterDialog.qml", { ipAddress: dialogState.device.ipAddress })
    }
    function _showNetworksettingDialog() {
        openOperation("NetworkSettingDialog.qml", { ipAddress: dialogState.device.ipAddress })
    }
    function _showLogsReceiverDialog() {
        openOperation("LogsReceiverDialog.qml", { ipAddress: dialogState.device.ipAddress })
    }

    function _copyText(title, value) {
        Clipboard.setText(value)
        dialogState._copyText(title)
    }

    component InformationRow: ItemDelegate {
        id: row
        property string iconName
        property string title
        property string value
        property bool copyable: true
        Layout.fillWidth: true
        width: ListView.view ? ListView.view.width : implicitWidth
        hoverEnabled: false
        contentItem: RowLayout {
            spacing: 16
            MaterialIcon {
                name: row.iconName
                color: Material.foreground
                opacity: 0.7
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: row.title
                    wrapMode: Text.Wrap
                    font.pixelSize: 15
                }
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: row.value
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    font.pixelSize: 13
                    color: Material.hintTextColor
                }
            }
            ToolButton {
                visible: row.copyable
                objectName: "copy_" + row.title
                contentItem: MaterialIcon {
                    name: "content_copy"
                    size: 20
                    color: Material.foreground
                }
                ToolTip.visible: hovered
                ToolTip.text: L10n.copy
                onClicked: dialog._copyText(row.title, row.value)
            }
        }
    }

    component OperationEntry: ItemDelegate {
        id: entry
        property string iconName
        width: parent ? parent.width : implicitWidth
        topPadding: 6
        bottomPadding: 6
        contentItem: RowLayout {
            spacing: 16
            MaterialIcon {
                name: entry.iconName
                color: Material.foreground
                opacity: entry.enabled ? 0.7 : 0.3
            }
            Label {
                Layout.fillWidth: true
                text: entry.text
                wrapMode: Text.Wrap
                opacity: entry.enabled ? 1 : 0.4
            }
        }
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

    Component {
        id: informationList
        Column {
            InformationRow {
                width: parent.width
                iconName: "settings_ethernet"
                title: L10n.deviceInfoIpAddress
                value: dialogState.device.ipAddress
            }
            InformationRow {
                width: parent.width
                iconName: "badge"
                title: L10n.deviceName
                value: dialogState.device.deviceName
            }
            InformationRow {
                width: parent.width
                iconName: "photo_camera"
                title: L10n.modelName
                value: dialogState.device.modelName
            }
            InformationRow {
                width: parent.width
                iconName: "pin"
                title: L10n.serialNumber
                value: dialogState.device.serialNumber
            }
            InformationRow {
                objectName: "listeningRow"
                width: parent.width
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
            Heading { text: L10n.deviceInfoNimboraOperations }
            OperationEntry {
                objectName: "registerEntry"
                iconName: "cloud_upload"
                text: L10n.deviceInfoRegister
                enabled: dialogState.registerEnabled
                onClicked: dialog._showRegistratorDialog(false)
            }
            OperationEntry {
                objectName: "registerReplacingEntry"
                iconName: "published_with_changes"
                text: L10n.deviceInfoRegisterReplacing
                enabled: dialogState.registerEnabled
                onClicked: dialog._showRegistratorDialog(true)
            }
            OperationEntry {
                objectName: "restoreEntry"
                iconName: "restore"
                text: L10n.deviceInfoRestore
                enabled: dialogState.restoreEnabled
                onClicked: dialog._showRestorerDialog()
            }
            OperationEntry {
                objectName: "clientSwitchEntry"
                iconName: dialogState.clientEnabled ? "cloud_off" : "cloud_done"
                text: dialogState.clientSwitchText
                enabled: dialogState.clientSwitchEnabled
                onClicked: dialog._setClientEnabled(!dialogState.clientEnabled)
            }
            OperationEntry {
                objectName: "backUpEntry"
                iconName: "save_alt"
                text: L10n.deviceInfoBackUp
                enabled: dialogState.backUpEnabled && !dialogState.backingUp
                onClicked: dialogState._getConfig()
            }
            MenuSeparator { width: parent.width }
            Heading { text: L10n.deviceInfoOtherOperations }
            OperationEntry {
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

    contentItem: Item {
        // Large window: a centred box over a dimmed page.
        Pane {
            id: box
            objectName: "deviceInformationBox"
            visible: dialog.large
            anchors.centerIn: parent
            width: Math.min(720, parent.width - 32)
            height: Math.min(600, parent.height - 32)
            padding: 24
            Material.elevation: 24
            background: Rectangle {
                color: Material.dialogColor
                radius: 4
                border.color: Qt.rgba(0, 0, 0, 0.12)
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 16
                Label {
                    text: L10n.deviceInformation
                    font.pixelSize: 20
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 0
                    ScrollView {
                        Layout.preferredWidth: 310
                        Layout.fillHeight: true
                        contentWidth: availableWidth
                        Loader {
                            width: 310
                            sourceComponent: dialog.large ? informationList : null
                        }
                    }
                    ToolSeparator {
                        orientation: Qt.Vertical
                        Layout.fillHeight: true
                    }
                    ScrollView {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        contentWidth: availableWidth
                        Loader {
                            width: parent ? parent.width : 250
                            sourceComponent: dialog.large ? operationsList : null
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
        }

        // Small window: the whole window, an app bar and one scrolling list.
        Page {
            visible: !dialog.large
            anchors.fill: parent
            header: ToolBar {
                RowLayout {
                    anchors.fill: parent
                    ToolButton {
                        objectName: "closeIcon"
                        contentItem: MaterialIcon {
                            name: "close"
                            color: "white"
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.close
                        onClicked: dialog.close()
                    }
                    Label {
                        Layout.fillWidth: true
                        text: L10n.deviceInformation
                        font.pixelSize: 20
                        elide: Text.ElideRight
                        color: "white"
                    }
                }
            }
            ScrollView {
                anchors.fill: parent
                contentWidth: availableWidth
                Column {
                    width: parent ? parent.width : 320
                    Loader {
                        width: parent.width
                        sourceComponent: dialog.large ? null : informationList
                    }
                    MenuSeparator { width: parent.width }
                    Loader {
                        width: parent.width
                        sourceComponent: dialog.large ? null : operationsList
                    }
                }
            }
        }
    }

    Dialog {
        id: writeFailedAlert
        objectName: "unableToWriteAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: L10n.deviceInfoUnableToWrite
        standardButtons: Dialog.NoButton
        footer: DialogButtonBox {
            Button {
                text: L10n.okTitleCase
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }
}
