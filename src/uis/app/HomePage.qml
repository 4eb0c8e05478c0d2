import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The main window's only page: the app bar, the progress strip and the Local, Cloud and More tabs,
// as a navigation rail on a large window and a bottom bar on a small one. A tab that is left is
// discarded and made anew when it is chosen again.
Page {
    id: page
    objectName: "homePage"

    readonly property alias homeState: homeState
    readonly property alias cloudState: cloudState
    readonly property alias accountControls: accountControls
    // Made at its first opening (null until then), from its file (IpAddressDialog.qml).
    property QtObject ipAddressDialog: null
    readonly property bool large: CustomUis.largeScreen(width)
    readonly property Item currentTab: localTab.item ?? cloudTab.item ?? moreTab.item ?? null // qmllint disable type

    title: homeState.title

    HomePageState {
        id: homeState
    }

    // The cloud half: the one cloud client of the run, the start-up sign-in check, the account.
    HomePageCloudState {
        id: cloudState
        homeState: homeState
    }
    // Whether the page has its size from the window. While it is being made it has only its
    // implicit width: choosing the navigation by that would make one only to drop it at once.
    property bool _laidOut: false
    // Whether the window has shown its first frame. The Local tab waits for it: its list is empty
    // until the first scan, which starts after the first frame anyway, so the first frame shows
    // the same without it and does not wait for it to be made.
    property bool _firstFrameShown: false
    Component.onCompleted: {
        _laidOut = true
        FirstFrame.call(page, () => {
            // Makes the Local tab, which hands in its first scan; the secure store is read after.
            _firstFrameShown = true
            FirstFrame.call(page, () => cloudState.startInit())
        })
    }

    readonly property var tabs: [
        { label: L10n.tabLocal, icon: "videocam", objectName: "tabLocal" },
        { label: L10n.tabCloud, icon: "cloud", objectName: "tabCloud" },
        { label: L10n.tabMore, icon: "more", objectName: "tabMore" }
    ]

    function _refresh() { homeState._refresh() }

    // Ctrl+F: the Local tab's find field (the Local tab is chosen first when another is shown).
    function _find() {
        homeState.tabIndex = HomePageState.LocalTab
        Qt.callLater(() => { if (localTab.item) localTab.item.focusFind() }) // qmllint disable type
    }

    HomeShortcuts {
        id: shortcuts
        homeState: homeState
        onRefresh: page._refresh()
        onAddCamera: page._addVideocamWithIp()
        onFind: page._find()
    }

    // The dialog's file is compiled at its first opening too, not with the page.
    function _addVideocamWithIp() {
        if (!ipAddressDialog) {
            ipAddressDialog = Dialogs.make("IpAddressDialog.qml", page)
            if (!ipAddressDialog)
                return
            ipAddressDialog.addressEntered.connect(ipAddress => homeState._addVideocamWithIp(ipAddress))
        }
        ipAddressDialog.open()
    }

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: "white"
        height: 56

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 0

            Label {
                Layout.fillWidth: true
                text: DemoMode.title(homeState.title)
                font.pixelSize: 20
                elide: Text.ElideRight
            }

            // Pro mode, once entered: a small mark beside the title for the support staff.
            Label {
                objectName: "proModeMark"
                visible: CommonState.proMode
                text: L10n.proModeMark
                font.pixelSize: 12
                leftPadding: 8
                rightPadding: 8
                topPadding: 2
                bottomPadding: 2
                Layout.rightMargin: 8
                background: Rectangle {
                    color: "transparent"
                    border.color: "white"
                    radius: 4
                }
            }

            AppBarAction {
                objectName: "addCameraAction"
                shortcuts: shortcuts
                visible: homeState.addCameraShown
                enabled: !CommonState.searching
                iconName: "video_call"
                toolTip: L10n.addCameraBySpecifyingIpAddress
                keys: "Ctrl+N"
                onClicked: page._addVideocamWithIp()
            }

            // Saves the Local tab's list as a CSV file.
            AppBarAction {
                objectName: "exportListAction"
                shortcuts: shortcuts
                visible: homeState.addCameraShown
                enabled: !listExporter.busy
                iconName: "file_download"
                toolTip: L10n.exportList
                // The Local tab is made from its file: its members are not known to qmllint.
                onClicked: listExporter.start(localTab.item ? localTab.item.contentState.model : null) // qmllint disable type
            }

            AppBarAction {
                objectName: "refreshAction"
                shortcuts: shortcuts
                visible: homeState.refreshShown
                enabled: !CommonState.searching
                iconName: "refresh"
                toolTip: L10n.refreshTooltip
                keys: "F5, Ctrl+R"
                onClicked: page._refresh()
            }

            // The account menu (signed in) or the "Log in" button (signed out), on the Local and
            // Cloud tabs.
            AccountControls {
                id: accountControls
                cloudState: cloudState
                visible: homeState.refreshShown
            }
        }
    }

    // Under the app bar: a 3-pixel strip with an indeterminate progress line while a scan runs
    // (one that leaves the render thread idle between its steps, so that the scan's list updates
    // never wait for it).
    Item {
        id: progressStrip
        objectName: "progressStrip"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 3
        z: 1

        IndeterminateProgressLine {
            objectName: "searchingProgress"
            anchors.fill: parent
            visible: CommonState.searching
            color: Material.accentColor
            // A busy indicator to a screen reader: a progress bar without a value.
            Accessible.role: Accessible.ProgressBar
            Accessible.name: L10n.searchingForCameras
        }
    }

    Item {
        id: body
        anchors.top: progressStrip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // Only the navigation that the window's size shows is made, once the page has its size.
        Loader {
            id: rail
            active: page._laidOut && page.large
            visible: active
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            // qmllint disable unqualified
            sourceComponent: NavigationRail {
                objectName: "navigationRail"
                tabs: page.tabs
                shortcuts: shortcuts
                currentIndex: homeState.tabIndex
                onChosen: index => homeState.tabIndex = index
            }
            // qmllint enable unqualified
        }

        Item {
            id: content
            anchors.left: page.large ? rail.right : parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: page.large ? parent.bottom : bar.top
            clip: true

            Loader {
                id: localTab
                objectName: "localTab"
                anchors.fill: parent
                active: homeState.tabIndex === HomePageState.LocalTab && page._firstFrameShown
                // By file, as the other tabs: compiled when first made, after the first frame.
                source: Views.viewUrl("LocalDevicesContent.qml")
                onLoaded: homeState.localKey = item
            }

            Loader {
                id: cloudTab
                objectName: "cloudTab"
                anchors.fill: parent
                active: homeState.tabIndex === HomePageState.CloudTab
                // By file, so that the tab is compiled when first chosen, not with the page.
                source: Views.viewUrl("CloudDevicesContent.qml")
                onLoaded: homeState.cloudKey = item
            }

            Loader {
                id: moreTab
                objectName: "moreTab"
                anchors.fill: parent
                active: homeState.tabIndex === HomePageState.MoreTab
                source: Views.viewUrl("MoreContent.qml")
            }
        }

        Loader {
            id: bar
            active: page._laidOut && !page.large
            visible: active
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: item ? item.implicitHeight : 0 // qmllint disable type
            // qmllint disable unqualified
            sourceComponent: NavigationBar {
                objectName: "navigationBar"
                tabs: page.tabs
                shortcuts: shortcuts
                currentIndex: homeState.tabIndex
                onChosen: index => homeState.tabIndex = index
            }
            // qmllint enable unqualified
        }
    }

    CameraListExporter {
        id: listExporter
    }

    component AppBarAction: ToolButton {
        id: action
        property string iconName
        property string toolTip
        // Its keyboard shortcut, named in the tooltip.
        property string keys
        required property HomeShortcuts shortcuts
        Layout.preferredWidth: 48
        contentItem: MaterialIcon {
            name: action.iconName
            iconColor: action.enabled ? "white" : Qt.rgba(1, 1, 1, 0.5)
        }
        ToolTip.visible: (hovered || visualFocus) && toolTip !== ""
        ToolTip.text: action.shortcuts.tip(toolTip, keys)
        ToolTip.delay: 500
        Accessible.name: toolTip
        Accessible.description: keys
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        FocusRing { target: action; shown: action.visualFocus; border.color: "white" }
    }

    // Material 3 navigation rail: all labels shown, the chosen tab marked by a pill.
    component NavigationRail: Rectangle {
        id: rail
        property var tabs: []
        property HomeShortcuts shortcuts
        property int currentIndex: 0
        signal chosen(int index)

        width: 80
        color: Material.background

        Column {
            anchors.top: parent.top
            anchors.topMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Repeater {
                id: railItems
                model: rail.tabs
                // qmllint disable unqualified
                NavigationItem {
                    required property int index
                    required property var modelData
                    width: 80
                    height: 56
                    tab: modelData
                    shortcuts: rail.shortcuts
                    keys: rail.shortcuts.tabKeys[index]
                    selected: index === rail.currentIndex
                    onClicked: rail.chosen(index)
                    // Up and Down move along the rail.
                    Keys.onUpPressed: focusItem(railItems.itemAt(index - 1))
                    Keys.onDownPressed: focusItem(railItems.itemAt(index + 1))
                }
                // qmllint enable unqualified
            }
        }

        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: Material.dividerColor
        }
    }

    // Material 3 navigation bar at the bottom of a small window.
    component NavigationBar: Rectangle {
        id: navigationBar
        property var tabs: []
        property HomeShortcuts shortcuts
        property int currentIndex: 0
        signal chosen(int index)

        implicitHeight: 80
        color: Qt.tint(Material.background, Qt.rgba(0.25, 0.32, 0.71, 0.08))

        Row {
            anchors.fill: parent
            Repeater {
                id: barItems
                model: navigationBar.tabs
                // qmllint disable unqualified
                NavigationItem {
                    required property int index
                    required property var modelData
                    width: navigationBar.width / navigationBar.tabs.length
                    height: navigationBar.height
                    tab: modelData
                    shortcuts: navigationBar.shortcuts
                    keys: navigationBar.shortcuts.tabKeys[index]
                    selected: index === navigationBar.currentIndex
                    onClicked: navigationBar.chosen(index)
                    // Left and Right move along the bar.
                    Keys.onLeftPressed: focusItem(barItems.itemAt(index - 1))
                    Keys.onRightPressed: focusItem(barItems.itemAt(index + 1))
                }
                // qmllint enable unqualified
            }
        }
    }

    component NavigationItem: AbstractButton {
        id: navItem
        property var tab
        property bool selected: false
        property string keys
        required property HomeShortcuts shortcuts

        function focusItem(item) { if (item) item.forceActiveFocus(Qt.TabFocusReason) }

        objectName: tab.objectName
        text: tab.label
        checkable: false
        hoverEnabled: true
        Accessible.role: Accessible.PageTab
        Accessible.name: text
        Accessible.description: keys
        Accessible.checked: selected
        Accessible.selected: selected
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        ToolTip.visible: (hovered || visualFocus) && keys !== ""
        ToolTip.text: navItem.shortcuts.tip(text, keys)
        ToolTip.delay: 500

        contentItem: Item {
            Rectangle {
                id: indicator
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: label.top
                anchors.bottomMargin: 4
                width: 56
                height: 32
                radius: 16
                color: navItem.selected ? Qt.rgba(0.25, 0.32, 0.71, 0.16)
                                     : (navItem.hovered ? Qt.rgba(0, 0, 0, 0.05) : "transparent")
                FocusRing { target: indicator; shown: navItem.visualFocus; radius: 16 }
                MaterialIcon {
                    anchors.centerIn: parent
                    name: navItem.tab.icon
                    outlined: !navItem.selected
                    iconColor: navItem.selected ? Material.primary : Material.foreground
                }
            }
            Label {
                id: label
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                text: navItem.text
                font.pixelSize: 12
                // The chosen tab is marked by its pill, filled icon and colour; its label keeps the
                // regular weight (a bold face would be one more font to load for the first frame).
                color: navItem.selected ? Material.primary : Material.foreground
            }
        }
    }
}
