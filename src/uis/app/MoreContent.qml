import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The More tab: the registration-file tools (pro mode only) and the About box.
Item {
    id: more
    objectName: "moreContent"

    readonly property alias moreState: moreState
    readonly property alias aboutDialog: aboutDialog

    MoreContentState {
        id: moreState
        view: more
    }

    function _showDecodeDialog() { openSettingFileDialog(false) }
    function _showEncodeDialog() { openSettingFileDialog(true) }
    function _showAboutDialog() { aboutDialog.open() }

    function openSettingFileDialog(encrypt) {
        if (!Views.hasView("ChangeSettingFileDialog.qml"))
            return
        const component = Qt.createComponent(Views.viewUrl("ChangeSettingFileDialog.qml"))
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return
        }
        const dialog = component.createObject(more, { encrypt: encrypt })
        dialog.closed.connect(() => dialog.destroy())
        dialog.open()
    }

    ListView {
        id: list
        objectName: "moreList"
        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        model: moreState.proMode ? ["decrypt", "divider", "encrypt", "divider", "about"] : ["about"]
        // One stop of Tab for the list; Up and Down move between its entries (over the dividers),
        // Enter or Space opens one.
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: L10n.tabMore
        function _isEntry(i) { return i >= 0 && i < count && model[i] !== "divider" }
        function _step(by) {
            for (let i = currentIndex + by; i >= 0 && i < count; i += by) {
                if (_isEntry(i)) {
                    currentIndex = i
                    return
                }
            }
        }
        Keys.onUpPressed: _step(-1)
        Keys.onDownPressed: _step(1)
        delegate: Loader {
            required property string modelData
            width: ListView.view.width
            focus: ListView.isCurrentItem
            sourceComponent: modelData === "divider" ? divider : entry // qmllint disable unqualified
            property string entryName: modelData
        }
    }

    Component {
        id: divider
        MenuSeparator {
            objectName: "moreDivider"
            padding: 0
            topPadding: 0
            bottomPadding: 0
        }
    }

    // qmllint disable unqualified
    Component {
        id: entry
        ItemDelegate {
            // The Loader of the list's row, which names the entry.
            readonly property string entryName: parent ? parent.entryName : "" // qmllint disable type
            objectName: "more_" + entryName
            height: 56
            focus: true
            focusPolicy: Qt.NoFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Accessible.role: Accessible.ListItem
            Accessible.name: text
            FocusRing { target: parent }
            text: entryName === "decrypt" ? L10n.decryptRegistrationFile
                : entryName === "encrypt" ? L10n.encryptRegistrationFile
                : L10n.aboutThisApplication
            leftPadding: 16
            onClicked: {
                if (entryName === "decrypt")
                    more._showDecodeDialog()
                else if (entryName === "encrypt")
                    more._showEncodeDialog()
                else
                    more._showAboutDialog()
            }
        }
    }
    // qmllint enable unqualified

    AboutDialog {
        id: aboutDialog
        applicationName: moreState.applicationName
        version: moreState.version
        iconSource: moreState.iconSource
        legalese: moreState.legalese
    }
}
