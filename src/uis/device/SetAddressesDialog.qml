import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// New wired addresses for the cameras checked in the Local tab.
//
//     Dialogs.open("SetAddressesDialog.qml", over, { devices: [...], knownAddresses: [...] })
//
// On a large window a box with the fields, then a table of the cameras (address now, new address,
// what became of it); on a small one it fills the window and the table is a list of cards. Enter
// in a field is the main button; Escape closes while nothing is being changed.
ResponsiveDialog {
    id: dialog
    objectName: "setAddressesDialog"

    property var devices: []
    property var knownAddresses: []
    readonly property alias dialogState: dialogState

    title: dialogState.title
    boxWidth: 640
    boxMargin: 16
    escapeCloses: dialogState.closable
    closeIconEnabled: dialogState.closable
    closeIconToolTip: L10n.cancel

    SetAddressesDialogState {
        id: dialogState
        devices: dialog.devices
        knownAddresses: dialog.knownAddresses
    }

    Connections {
        target: dialogState
        function onClosedChanged() {
            if (dialogState.closed)
                dialog.close()
        }
    }
    onOpened: firstField.field.forceActiveFocus(Qt.TabFocusReason)

    // A small window's app bar: Back or Stop (Cancel is its close icon), then the main button.
    appBarActions: [
        ToolButton {
            objectName: "appBarSecondButton"
            visible: dialogState.secondButtonText !== "" && !dialogState.fieldsShown
            text: dialogState.secondButtonText
            Accessible.name: text
            onClicked: dialogState.secondAction()
        },
        ToolButton {
            objectName: "appBarMainButton"
            text: dialogState.mainButtonText
            enabled: dialogState.mainButtonEnabled
            Accessible.name: text
            onClicked: dialogState.mainAction()
        }
    ]

    // A text field with an outline and its label above it.
    component Field: ColumnLayout {
        id: outlined
        property alias label: fieldLabel.text
        property alias text: input.text
        property alias field: input
        // The text field's object name (tests and scenes find it by it).
        property alias fieldName: input.objectName
        property bool secret: false
        // Whether a secret field shows its text.
        property bool secretShown: false
        property string errorText: ""
        signal edited(string text)
        // Enter in the field.
        signal accepted()

        // Fields side by side share the row equally, whatever their texts.
        Layout.fillWidth: true
        Layout.preferredWidth: 100
        Layout.alignment: Qt.AlignTop
        spacing: 2
        Label {
            id: fieldLabel
            font.pixelSize: 12
            color: outlined.errorText !== "" ? Material.color(Material.Red)
                 : input.activeFocus ? Material.accentColor : CustomUis.secondaryTextColor
            opacity: outlined.enabled ? 1 : 0.5
        }
        TextField {
            id: input
            Layout.fillWidth: true
            leftPadding: 12
            topPadding: 10
            bottomPadding: 10
            selectByMouse: true
            echoMode: outlined.secret && !outlined.secretShown ? TextInput.Password
                                                               : TextInput.Normal
            passwordCharacter: "•"
            Accessible.name: outlined.errorText !== "" ? fieldLabel.text + ": " + outlined.errorText
                                                       : fieldLabel.text
            background: Rectangle {
                radius: 4
                color: "transparent"
                opacity: outlined.enabled ? 1 : 0.5
                border.width: input.activeFocus ? 2 : 1
                border.color: outlined.errorText !== "" ? Material.color(Material.Red)
                            : input.activeFocus ? Material.accentColor : Material.hintTextColor
            }
            onTextEdited: outlined.edited(text)
            onAccepted: outlined.accepted()
        }
        Label {
            objectName: "errorText"
            Layout.fillWidth: true
            visible: text !== ""
            text: outlined.errorText
            color: Material.color(Material.Red)
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }

    // A switch with its text before it; Enter and Space turn it.
    component SwitchRow: RowLayout {
        id: switchRow
        property alias text: rowLabel.text
        property alias checked: rowSwitch.checked
        property alias control: rowSwitch
        // The switch's object name (tests and scenes find it by it).
        property alias switchName: rowSwitch.objectName
        signal toggled(bool on)
        Layout.fillWidth: true
        Label {
            id: rowLabel
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Switch {
            id: rowSwitch
            Accessible.name: rowLabel.text
            Keys.onReturnPressed: { toggle(); switchRow.toggled(checked) }
            Keys.onEnterPressed: { toggle(); switchRow.toggled(checked) }
            onToggled: switchRow.toggled(checked)
            FocusRing { target: rowSwitch; shown: rowSwitch.visualFocus }
        }
    }

    contentItem: ColumnLayout {
        implicitWidth: 592
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            BusyIndicator {
                objectName: "spinner"
                visible: dialogState.busy
                running: visible
                implicitWidth: 32
                implicitHeight: 32
            }
            Label {
                objectName: "message"
                Layout.fillWidth: true
                text: dialogState.message
                wrapMode: Text.Wrap
                font.pixelSize: 15
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // The first step: the addresses and the credentials.
        Flickable {
            id: fields
            visible: dialogState.fieldsShown
            Layout.fillWidth: true
            Layout.fillHeight: dialog.fullWindow
            Layout.preferredHeight: fieldsColumn.implicitHeight
            contentHeight: fieldsColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: fieldsColumn
                width: fields.width
                spacing: 8
                SwitchRow {
                    switchName: "dhcpForAll"
                    text: L10n.setAddressesDhcpForAll
                    checked: dialogState.dhcp
                    onToggled: on => dialogState.dhcp = on
                }
                GridLayout {
                    Layout.fillWidth: true
                    columns: dialog.fullWindow ? 1 : 3
                    columnSpacing: 12
                    Field {
                        id: firstField
                        fieldName: "firstAddressField"
                        enabled: dialogState.addressFieldsEnabled
                        label: L10n.setAddressesFirstAddress
                        text: dialogState.firstAddress
                        onEdited: text => dialogState.firstAddress = text
                        onAccepted: dialogState.mainAction()
                    }
                    Field {
                        fieldName: "netmaskField"
                        enabled: dialogState.addressFieldsEnabled
                        label: L10n.setAddressesNetmask
                        text: dialogState.netmask
                        onEdited: text => dialogState.netmask = text
                        onAccepted: dialogState.mainAction()
                    }
                    Field {
                        fieldName: "gatewayField"
                        enabled: dialogState.addressFieldsEnabled
                        label: L10n.setAddressesGateway
                        text: dialogState.gateway
                        onEdited: text => dialogState.gateway = text
                        onAccepted: dialogState.mainAction()
                    }
                }
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: L10n.setAddressesCredentials
                    color: CustomUis.secondaryTextColor
                    wrapMode: Text.Wrap
                }
                GridLayout {
                    Layout.fillWidth: true
                    columns: dialog.fullWindow ? 1 : 2
                    columnSpacing: 12
                    Field {
                        fieldName: "userNameField"
                        label: L10n.userName
                        text: dialogState.userName
                        onEdited: text => dialogState.userName = text
                        onAccepted: dialogState.mainAction()
                    }
                    Field {
                        fieldName: "passwordField"
                        label: L10n.password
                        secret: true
                        secretShown: dialogState.showPassword
                        text: dialogState.password
                        errorText: dialogState.passwordErrorText
                        onEdited: text => dialogState.password = text
                        onAccepted: dialogState.mainAction()
                    }
                }
                SwitchRow {
                    switchName: "showPassword"
                    text: L10n.showPassword
                    checked: dialogState.showPassword
                    onToggled: on => dialogState.showPassword = on
                }
            }
        }

        // Preview, progress and outcome: one row per camera (a card on a small window).
        ListView {
            id: table
            objectName: "addressRows"
            visible: dialogState.tableShown
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            clip: true
            model: dialogState.rows
            spacing: dialog.fullWindow ? 8 : 0
            cacheBuffer: 0
            boundsBehavior: Flickable.StopAtBounds
            activeFocusOnTab: true
            keyNavigationEnabled: true
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: dialogState.title
            FocusRing { target: table; shown: table.activeFocus }

            header: Item {
                // qmllint disable unqualified
                width: table.width
                height: dialog.fullWindow ? 0 : 28
                visible: !dialog.fullWindow
                // qmllint enable unqualified
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 12
                    Label {
                        Layout.preferredWidth: 180
                        text: L10n.setAddressesCameraColumn
                        font.bold: true
                    }
                    Label {
                        Layout.preferredWidth: 120
                        text: L10n.setAddressesNewColumn
                        font.bold: true
                    }
                    Label {
                        Layout.leftMargin: 32
                        text: L10n.setAddressesStatusColumn
                        font.bold: true
                    }
                    Item { Layout.fillWidth: true }
                }
            }

            delegate: Rectangle {
                id: row
                required property int index
                required property string ipAddress
                required property string deviceName
                required property string serialNumber
                required property string newAddress
                required property string status
                required property int rowState
                readonly property bool fullWindow: dialog.fullWindow // qmllint disable unqualified
                width: ListView.view.width
                implicitHeight: (fullWindow ? card.implicitHeight : line.implicitHeight) + 16
                color: "transparent"
                radius: fullWindow ? 8 : 0
                border.width: fullWindow ? 1 : 0
                border.color: Material.hintTextColor
                Accessible.role: Accessible.ListItem
                Accessible.name: [ipAddress, deviceName, newAddress, status]
                                 .filter(t => t !== "") // qmllint disable type
                                 .join(L10n.listSeparator)

                readonly property color statusColor: rowState === SetAddressesRows.Refused
                                                     || rowState === SetAddressesRows.Failed
                                                     ? Material.color(Material.Red)
                                                     : rowState === SetAddressesRows.Succeeded
                                                       ? CustomUis.registeredColor
                                                       : CustomUis.secondaryTextColor
                readonly property string iconName: rowState === SetAddressesRows.Succeeded
                                                   ? "check_circle"
                                                   : rowState === SetAddressesRows.Refused
                                                     || rowState === SetAddressesRows.Failed
                                                     ? "error_outline"
                                                     : rowState === SetAddressesRows.Working
                                                       ? "hourglass_empty" : "arrow_forward"

                // Large window: a line of the table.
                RowLayout {
                    id: line
                    visible: !row.fullWindow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 12
                    ColumnLayout {
                        Layout.preferredWidth: 180
                        Layout.maximumWidth: 180
                        Layout.fillWidth: false
                        spacing: 0
                        Label {
                            objectName: "rowAddress"
                            text: row.ipAddress
                            textFormat: Text.PlainText
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.deviceName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: CustomUis.secondaryTextColor
                            font.pixelSize: 12
                        }
                    }
                    Label {
                        objectName: "rowNewAddress"
                        Layout.preferredWidth: 120
                        Layout.maximumWidth: 120
                        elide: Text.ElideRight
                        text: row.newAddress
                        textFormat: Text.PlainText
                    }
                    MaterialIcon {
                        name: row.iconName
                        size: 20
                        iconColor: row.statusColor
                    }
                    Label {
                        objectName: "rowStatus"
                        Layout.fillWidth: true
                        text: row.status
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: row.statusColor
                    }
                }

                // Small window: a card.
                ColumnLayout {
                    id: card
                    visible: row.fullWindow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 12
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            text: row.ipAddress
                            textFormat: Text.PlainText
                            font.bold: true
                        }
                        MaterialIcon {
                            name: "arrow_forward"
                            size: 16
                            iconColor: CustomUis.secondaryTextColor
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.newAddress
                            textFormat: Text.PlainText
                            font.bold: true
                            elide: Text.ElideRight
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: [row.deviceName, row.serialNumber]
                              .filter(t => t !== "") // qmllint disable type
                              .join(L10n.listSeparator)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: CustomUis.secondaryTextColor
                        font.pixelSize: 12
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        MaterialIcon {
                            name: row.iconName
                            size: 18
                            iconColor: row.statusColor
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.status
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: row.statusColor
                        }
                    }
                }
            }
        }
    }

    // The step's buttons on a large window; on a small one the app bar carries them.
    footer: Item {
        visible: !dialog.fullWindow
        implicitHeight: visible ? buttons.implicitHeight + 16 : 0

        RowLayout {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Button {
                id: secondButton
                objectName: "secondButton"
                visible: dialogState.secondButtonText !== ""
                flat: true
                text: dialogState.secondButtonText
                Accessible.name: text
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: dialogState.secondAction()
                FocusRing { target: secondButton; shown: secondButton.visualFocus }
            }
            Button {
                id: mainButton
                objectName: "mainButton"
                flat: true
                text: dialogState.mainButtonText
                enabled: dialogState.mainButtonEnabled
                Accessible.name: text
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: dialogState.mainAction()
                FocusRing { target: mainButton; shown: mainButton.visualFocus }
            }
        }
    }
}
