import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The Local tab: the cameras found on the local network, sorted by IP address, each with its
// registration mark. Scans when first shown, on refresh and after each device dialog closes.
Item {
    id: content

    // The run's cloud client unless another is given; handed on to the device dialog.
    property CloudClient cloudClient: CloudClient
    readonly property alias contentState: tabState
    readonly property alias findField: findField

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

    SiteReportSaver {
        id: reportSaver
        cloudClient: content.cloudClient
    }

    // The first scan starts once the window has shown its first frame (its five ticks from there).
    Component.onCompleted: FirstFrame.call(content, () => tabState.refresh())
    Component.onDestruction: tabState.leave()
    onVisibleChanged: visible ? tabState.comeBack() : tabState.leave()

    // Opens a batch dialog for the checked cameras (by its file, given the cameras as `devices`
    // besides the properties handed in); a new scan starts when it has closed.
    function _openBatchDialog(fileName, properties) {
        const given = Object.assign({ devices: tabState.selectedDevices() }, properties)
        const dialog = Dialogs.open(fileName, Overlay.overlay, given)
        if (dialog)
            dialog.closed.connect(function () { if (tabState) tabState.refresh() })
        return dialog
    }

    // Puts the keyboard on the list, at its current row (Down or Enter in the find field).
    function focusList() {
        list.forceActiveFocus(Qt.TabFocusReason)
    }

    // Puts the keyboard in the find field (Ctrl+F), its text selected.
    function focusFind() {
        findField.forceActiveFocus(Qt.ShortcutFocusReason)
        findField.selectAll()
    }

    // The count of cameras and the find field. Typing narrows the list at once; Escape clears.
    Pane {
        id: findBar
        objectName: "localFindBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        padding: 8
        leftPadding: 16
        rightPadding: 16
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            spacing: 16
            Label {
                objectName: "localSummary"
                text: tabState.summary
                color: CustomUis.secondaryTextColor
                visible: content._wide
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            TextField {
                id: findField
                objectName: "localFindField"
                Layout.fillWidth: true
                placeholderText: L10n.withShortcut.arg(L10n.findCamerasHint).arg("Ctrl+F")
                placeholderTextColor: CustomUis.secondaryTextColor
                selectByMouse: true
                Accessible.name: L10n.findCameras
                Accessible.description: tabState.summary
                Accessible.searchEdit: true
                // The list starts again at its first match.
                onTextChanged: {
                    tabState.filterText = text
                    list.currentIndex = list.count > 0 ? 0 : -1
                    list.positionViewAtBeginning()
                }
                Keys.onEscapePressed: event => {
                    event.accepted = text !== ""
                    clear()
                }
                // Down or Enter: on to the list.
                Keys.onDownPressed: content.focusList()
                Keys.onReturnPressed: content.focusList()
                Keys.onEnterPressed: content.focusList()
            }
            LocalTabAction {
                objectName: "selectAllAction"
                iconName: "select_all"
                toolTip: L10n.selectAllCameras
                enabled: tabState.shownModel.count > 0
                onClicked: tabState.selectAll()
            }
            LocalTabAction {
                objectName: "selectUnregisteredAction"
                iconName: "checklist"
                toolTip: L10n.selectUnregisteredCameras
                enabled: tabState.shownModel.count > 0 && tabState.registeredCount < tabState.deviceCount
                         && CommonState.loggedIn
                onClicked: tabState.selectUnregistered()
            }
            // The site's record: every camera listed, with the last batch action on it.
            LocalTabAction {
                objectName: "saveReportAction"
                iconName: "summarize"
                toolTip: L10n.saveReport
                enabled: tabState.deviceCount > 0 && !reportSaver.busy
                onClicked: reportSaver.start(tabState.model)
            }
        }
    }
    // A narrow window shows the count under the field.
    readonly property bool _wide: width > 560
    Label {
        id: narrowSummary
        objectName: "localSummaryNarrow"
        visible: !content._wide
        anchors.top: findBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        leftPadding: 16
        rightPadding: 16
        bottomPadding: 4
        text: tabState.summary
        color: CustomUis.secondaryTextColor
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // While cameras are checked: their count and what can be done with them all at once.
    Pane {
        id: selectionBar
        objectName: "selectionBar"
        visible: tabState.selectedCount > 0
        height: visible ? implicitHeight : 0
        anchors.top: content._wide ? findBar.bottom : narrowSummary.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        padding: 4
        leftPadding: 16
        rightPadding: 8
        Material.elevation: 0
        background: Rectangle { color: Material.accentColor; opacity: 0.12 }

        RowLayout {
            anchors.fill: parent
            spacing: 8
            Label {
                objectName: "selectionSummary"
                text: tabState.selectionSummary
                Layout.fillWidth: true
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // The actions on the checked cameras, one button each.
            Flow {
                id: selectionActions
                objectName: "selectionActions"
                Layout.maximumWidth: content.width - 120
                spacing: 4
                layoutDirection: Qt.RightToLeft
                Button {
                    objectName: "registerSelectedButton"
                    flat: true
                    text: L10n.registerSelected
                    enabled: CommonState.loggedIn && CommonState.currentProjectID !== ""
                    Accessible.name: text
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: content._openBatchDialog("RegisterSelectedDialog.qml",
                                                        { cloudClient: content.cloudClient })
                }
                Button {
                    objectName: "setAddressesButton"
                    flat: true
                    text: L10n.setAddressesAction
                    Accessible.name: text
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: content._openBatchDialog("SetAddressesDialog.qml",
                                                        { knownAddresses: tabState.deviceAddresses() })
                }
            }
            LocalTabAction {
                objectName: "clearSelectionAction"
                iconName: "close"
                toolTip: L10n.clearSelection
                onClicked: tabState.clearSelection()
            }
        }
    }

    Label {
        objectName: "localNoMatch"
        visible: tabState.noMatch
        anchors.top: selectionBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        padding: 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: L10n.noCameraMatches
        color: CustomUis.secondaryTextColor
    }

    ListView {
        id: list
        objectName: "localDevicesList"
        anchors.top: selectionBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: tabState.shownModel
        // Only the rows on screen are made: a long list costs no more to show than a short one.
        cacheBuffer: 0
        ScrollBar.vertical: ScrollBar {}
        // One stop of Tab for the whole list; Up and Down move between its rows, Home and End
        // to its ends, Enter opens the camera, Space checks or clears it (Shift+Space: every row
        // from the last one checked).
        activeFocusOnTab: true
        keyNavigationEnabled: true
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Home && count > 0) {
                currentIndex = 0
                event.accepted = true
            } else if (event.key === Qt.Key_End && count > 0) {
                currentIndex = count - 1
                event.accepted = true
            }
        }
        Accessible.role: Accessible.List
        Accessible.name: L10n.tabLocal

        delegate: ItemDelegate {
            id: row
            required property int index
            required property string ipAddress
            required property string subtitle
            required property int mark
            required property string tooltip
            required property device device
            required property bool selected
            width: ListView.view.width
            // The row under the list's focus takes the keys; Tab stops at the list, not each row.
            focus: ListView.isCurrentItem
            focusPolicy: Qt.NoFocus
            onClicked: {
                ListView.view.currentIndex = index
                content._showDeviceDialog(device) // qmllint disable unqualified
            }
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Keys.onSpacePressed: event => {
                if (event.modifiers & Qt.ShiftModifier)
                    tabState.selectRange(index)
                else
                    tabState.toggleSelected(index)
                event.accepted = true
            }
            Keys.onReleased: event => event.accepted = event.key === Qt.Key_Space
            // What a sighted user reads: the address, the names and the registration.
            Accessible.role: Accessible.ListItem
            Accessible.name: [ipAddress, subtitle, tooltip].join(L10n.listSeparator) // qmllint disable type
            Accessible.checkable: true
            Accessible.checked: selected

            readonly property color markColor: mark === LocalDevicesContentState.Registered
                                                ? CustomUis.registeredColor
                                                : mark === LocalDevicesContentState.Unregistered
                                                  ? CustomUis.unregisteredColor
                                                  : CustomUis.secondaryTextColor

            contentItem: RowLayout {
                spacing: 16
                // Checked: the camera is among those the bar's actions work on. A click checks or
                // clears it; a click with Shift does so for every row from the last one clicked.
                CheckBox {
                    id: rowCheck
                    objectName: "rowCheckBox"
                    focusPolicy: Qt.NoFocus
                    checked: row.selected
                    padding: 0
                    Layout.leftMargin: -8
                    Accessible.name: L10n.selectCamera.arg(row.ipAddress)
                    MouseArea {
                        anchors.fill: parent
                        onClicked: mouse => {
                            row.ListView.view.currentIndex = row.index
                            if (mouse.modifiers & Qt.ShiftModifier)
                                tabState.selectRange(row.index)
                            else
                                tabState.toggleSelected(row.index)
                        }
                    }
                }
                MaterialIcon {
                    id: markIcon
                    objectName: "registrationMark"
                    name: row.mark === LocalDevicesContentState.Registered ? "videocam"
                                                                            : "videocam_off"
                    // "Not Login": the crossed-out camera, outlined.
                    outlined: row.mark === LocalDevicesContentState.NotLogin
                    iconColor: row.markColor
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
                        color: CustomUis.secondaryTextColor
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                    }
                }
                // The registration in words beside the mark, while signed in.
                Label {
                    objectName: "registrationLabel"
                    visible: row.mark !== LocalDevicesContentState.NotLogin
                    text: row.tooltip
                    color: row.markColor
                    font.pixelSize: 13
                }
            }

            FocusRing { target: row }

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

    component LocalTabAction: ToolButton {
        id: action
        property string iconName
        property string toolTip
        Layout.preferredWidth: 40
        contentItem: MaterialIcon {
            name: action.iconName
            iconColor: action.enabled ? Material.foreground : CustomUis.secondaryTextColor
        }
        ToolTip.visible: (hovered || visualFocus) && toolTip !== ""
        ToolTip.text: toolTip
        ToolTip.delay: 500
        Accessible.name: toolTip
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        FocusRing { target: action; shown: action.visualFocus }
    }
}
