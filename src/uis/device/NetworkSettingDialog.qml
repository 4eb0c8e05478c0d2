import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// Changes a camera's wired or Wi-Fi network settings.
//
//     NetworkSettingDialog { device: someDevice }   then open()
//
// On a large window a box whose content is 300 logical pixels wide (200 high, 250 on the wired
// page, 750 on the Wi-Fi page, scrolling when the window is lower), the step's buttons below it.
// On a small window it fills the window: the app bar's close icon (enabled in the first two steps
// and on the Wi-Fi page), the step's main button as the app bar's action.
ResponsiveDialog {
    id: dialog
    objectName: "networkSettingDialog"

    property device device
    // The addresses of the cameras the Local tab found (no fixed address may take one of them).
    property var knownAddresses: []
    readonly property alias dialogState: dialogState
    // The scan drop-down (screenshot scenes open its list).
    readonly property alias scanList: scanList
    // The content's height in the large window's box, by step.
    readonly property int stepHeight: dialogState.wifiShown ? 750
                                      : dialogState.settingsShown ? 250 : 200
    // The icon beside the signal strength: no bar below 20 %, then one more every 20 %.
    readonly property string signalIconName: ["signal_wifi_0_bar", "network_wifi_1_bar",
                                              "network_wifi_2_bar", "network_wifi_3_bar",
                                              "signal_wifi_4_bar"][dialogState.signalBars]

    title: dialogState.title
    boxWidth: 300 + 2 * 24
    boxMargin: 16
    closeIconEnabled: dialogState.closeIconEnabled
    escapeLeaves: true
    escapeEnds: dialogState.ended || (!dialog.fullWindow && dialogState.extraButtonText !== "")
    closeIconToolTip: L10n.cancel

    NetworkSettingDialogState {
        id: dialogState
        knownAddresses: dialog.knownAddresses
    }

    Binding {
        target: dialogState
        property: "device"
        value: dialog.device
    }

    Connections {
        target: dialogState
        function onClosedChanged() {
            if (dialogState.closed)
                dialog.close()
        }
    }
    // However it closes (a button, the close icon), the poll stops.
    onClosed: dialogState.close()

    appBarActions: ToolButton {
        objectName: "appBarMainButton"
        text: dialogState.mainButtonText
        enabled: dialogState.mainButtonEnabled
        onClicked: dialogState.mainAction()
    }

    // The Wi-Fi page's fields: the outlined field, 4 logical pixels higher than the default.
    component Field: OutlinedField {
        verticalPadding: 12
    }

    component ShowPasswordRow: RowLayout {
        id: showPasswordRow
        required property NetworkSettingDialogState settingState
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: L10n.showPassword
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
        Switch {
            checked: showPasswordRow.settingState.showPassword
            Accessible.name: L10n.showPassword
            onToggled: showPasswordRow.settingState.showPassword = checked
        }
    }

    component LinkRow: Label {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }

    contentItem: Flickable {
        id: flick
        implicitWidth: 300
        // The step's height, or more when its content needs it (the Wi-Fi page scrolls).
        implicitHeight: dialogState.wifiShown ? dialog.stepHeight
                                              : Math.max(dialog.stepHeight, column.implicitHeight)
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Shown whenever the page is taller than the view (the Wi-Fi page), not only while moving.
        ScrollBar.vertical: ScrollBar {
            objectName: "pageScrollBar"
            policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        ColumnLayout {
            id: column
            // Room for the scroll bar beside the fields.
            width: flick.width - (flick.contentHeight > flick.height ? 12 : 0)
            spacing: 8

            BusyIndicator {
                objectName: "spinner"
                Layout.alignment: Qt.AlignHCenter
                visible: dialogState.busy && !dialogState.settingsShown
                running: visible
                Accessible.name: dialogState.message !== "" ? dialogState.message : dialog.title
            }

            MaterialIcon {
                objectName: "checkMark"
                Layout.alignment: Qt.AlignHCenter
                visible: dialogState.checkMarkShown
                name: "check_circle"
                size: 96
                iconColor: Material.accentColor
            }

            Label {
                objectName: "message"
                Layout.fillWidth: true
                visible: text !== ""
                text: dialogState.message
                wrapMode: Text.Wrap
                font.pixelSize: 16
            }

            // Log-in
            CameraCredentials {
                visible: dialogState.loginShown
                credentials: dialogState
                verticalPadding: 12
                showPasswordRowName: "loginShowPassword"
                showPasswordSwitchName: ""
                onAccepted: dialogState.mainAction()
            }

            // Wired or Wi-Fi
            // Up and Down move the choice between the two, as in every radio group.
            RadioButton {
                id: ethernetChoice
                objectName: "ethernetChoice"
                visible: dialogState.choiceShown
                Layout.fillWidth: true
                text: L10n.ethernetSettingChoice
                checked: !dialogState.wifiChosen
                onClicked: dialogState.wifiChosen = false
                Keys.onDownPressed: {
                    dialogState.wifiChosen = true
                    wifiChoice.forceActiveFocus(Qt.TabFocusReason)
                }
            }
            RadioButton {
                id: wifiChoice
                objectName: "wifiChoice"
                visible: dialogState.choiceShown
                Layout.fillWidth: true
                text: L10n.wifiSettingChoice
                checked: dialogState.wifiChosen
                onClicked: dialogState.wifiChosen = true
                Keys.onUpPressed: {
                    dialogState.wifiChosen = false
                    ethernetChoice.forceActiveFocus(Qt.TabFocusReason)
                }
            }

            // Settings pages
            Label {
                objectName: "heading"
                visible: dialogState.settingsShown
                Layout.fillWidth: true
                text: dialogState.heading
                font.pixelSize: 18
                wrapMode: Text.Wrap
            }

            Rectangle {
                objectName: "linkBox"
                visible: dialogState.wifiShown
                Layout.fillWidth: true
                implicitHeight: linkColumn.implicitHeight + 16
                color: "transparent"
                radius: 4
                border.width: 1
                border.color: Material.hintTextColor

                ColumnLayout {
                    id: linkColumn
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 4
                    Label {
                        text: L10n.wifiConnectionInformation
                        font.bold: true
                    }
                    GridLayout {
                        Layout.fillWidth: true
                        columns: 2
                        columnSpacing: 12
                        rowSpacing: 2
                        Label { text: L10n.linkStatus }
                        LinkRow { objectName: "linkStatus"; text: dialogState.linkStatusText }
                        Label { text: L10n.ssid }
                        LinkRow { objectName: "linkSsid"; text: dialogState.linkSsid }
                        Label { text: L10n.networkIpAddress }
                        LinkRow { objectName: "linkAddress"; text: dialogState.linkAddress }
                        Label { text: L10n.linkSubnetMask }
                        LinkRow { objectName: "linkNetmask"; text: dialogState.linkNetmask }
                        Label { text: L10n.networkDefaultGateway }
                        LinkRow { objectName: "linkGateway"; text: dialogState.linkGateway }
                        Label { text: L10n.signalStrength }
                        RowLayout {
                            spacing: 4
                            MaterialIcon {
                                objectName: "signalIcon"
                                name: dialog.signalIconName
                                size: 20
                                iconColor: Material.foreground
                            }
                            LinkRow {
                                objectName: "signalPercent"
                                text: String(dialogState.signalPercent)
                            }
                        }
                    }
                }
            }

            RowLayout {
                visible: dialogState.wifiShown
                Layout.fillWidth: true
                Label { text: L10n.scanSsidLabel }
                ComboBox {
                    id: scanList
                    objectName: "scanList"
                    Layout.fillWidth: true
                    model: dialogState.scanSsids
                    enabled: dialogState.scanListAvailable
                    Accessible.name: L10n.scanSsidLabel
                    onActivated: (index) => dialogState.chooseScannedNetwork(index)
                    delegate: ItemDelegate {
                        id: scanEntry
                        required property int index
                        required property string modelData
                        width: scanList.width // qmllint disable unqualified
                        contentItem: Label {
                            text: scanEntry.modelData
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                        highlighted: scanList.highlightedIndex === scanEntry.index // qmllint disable unqualified
                    }
                    contentItem: Label {
                        leftPadding: 12
                        text: scanList.displayText
                        textFormat: Text.PlainText
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        opacity: scanList.enabled ? 1 : 0.5
                    }
                }
                Binding {
                    target: scanList
                    property: "currentIndex"
                    value: dialogState.scanListAvailable ? dialogState.selectedScanIndex : -1
                }
            }

            Field {
                objectName: "ssidField"
                visible: dialogState.wifiShown
                label: L10n.ssid
                text: dialogState.ssid
                onEdited: (text) => dialogState.ssid = text
            }
            Field {
                objectName: "wifiKeyField"
                visible: dialogState.wifiShown
                label: L10n.password
                secret: true
                revealed: dialogState.showPassword
                text: dialogState.wifiKey
                onEdited: (text) => dialogState.wifiKey = text
            }
            ShowPasswordRow {
                objectName: "wifiShowPassword"
                settingState: dialogState
                visible: dialogState.wifiShown
            }
            RowLayout {
                visible: dialogState.wifiShown
                Layout.fillWidth: true
                Label { text: L10n.encryptionTypeLabel }
                ComboBox {
                    id: encryption
                    objectName: "encryptionType"
                    Layout.fillWidth: true
                    model: dialogState.encryptionTypeNames
                    Accessible.name: L10n.encryptionTypeLabel
                    onActivated: (index) => dialogState.encryptType = index
                }
                Binding {
                    target: encryption
                    property: "currentIndex"
                    value: dialogState.encryptType
                }
            }
            RowLayout {
                visible: dialogState.wifiShown
                Layout.fillWidth: true
                Label { text: L10n.authenticationModeLabel }
                ComboBox {
                    id: authentication
                    objectName: "authenticationMode"
                    Layout.fillWidth: true
                    model: dialogState.authenticationModeNames
                    Accessible.name: L10n.authenticationModeLabel
                    onActivated: (index) => dialogState.authMode = index
                }
                Binding {
                    target: authentication
                    property: "currentIndex"
                    value: dialogState.authMode
                }
            }

            RowLayout {
                visible: dialogState.settingsShown
                Layout.fillWidth: true
                Label {
                    objectName: "dhcpText"
                    Layout.fillWidth: true
                    text: dialogState.dhcpText
                }
                Switch {
                    objectName: "dhcpSwitch"
                    Accessible.name: dialogState.dhcpText
                    checked: dialogState.dhcp
                    onToggled: dialogState.dhcp = checked
                }
            }
            Field {
                objectName: "ipAddressField"
                visible: dialogState.settingsShown
                enabled: dialogState.addressFieldsEnabled
                label: L10n.networkIpAddress
                errorText: dialogState.addressErrorText
                text: dialogState.ipAddress
                onEdited: (text) => dialogState.ipAddress = text
            }
            Field {
                objectName: "netmaskField"
                visible: dialogState.settingsShown
                enabled: dialogState.addressFieldsEnabled
                label: L10n.networkNetmask
                text: dialogState.netmask
                onEdited: (text) => dialogState.netmask = text
            }
            Field {
                objectName: "gatewayField"
                visible: dialogState.settingsShown
                enabled: dialogState.addressFieldsEnabled
                label: L10n.networkDefaultGateway
                text: dialogState.gateway
                onEdited: (text) => dialogState.gateway = text
            }
        }
    }

    // The step's buttons on a large window; on a small one the app bar carries the main button.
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
                objectName: "extraButton"
                visible: dialogState.extraButtonText !== ""
                flat: true
                text: dialogState.extraButtonText
                onClicked: dialogState.close()
            }
            Button {
                objectName: "mainButton"
                flat: true
                text: dialogState.mainButtonText
                enabled: dialogState.mainButtonEnabled
                onClicked: dialogState.mainAction()
            }
        }
    }
}
