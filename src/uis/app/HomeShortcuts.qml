import QtQuick
import Nimbora

// The home screen's keyboard shortcuts, each doing what its control does and enabled when that
// control is: refresh (F5, Ctrl+R), the tabs (Ctrl+1, Ctrl+2, Ctrl+3), find on the Local tab
// (Ctrl+F) and add a camera by address (Ctrl+N). The tooltips of those controls name their keys.
// A modal dialog or an open menu above the page holds them back.
//
//     HomeShortcuts { homeState: homeState; onRefresh: …; onAddCamera: …; onFind: … }
Item {
    id: shortcuts

    required property HomePageState homeState
    readonly property var tabKeys: ["Ctrl+1", "Ctrl+2", "Ctrl+3"]
    // What the page does for the keys.
    signal refresh()
    signal addCamera()
    signal find()

    // Tooltip of a control with its keys: "Refresh (F5, Ctrl+R)".
    function tip(text, keys) {
        return keys ? L10n.withShortcut.arg(text).arg(keys) : text
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: shortcuts.homeState.refreshShown && !CommonState.searching
        onActivated: shortcuts.refresh()
    }
    Shortcut {
        sequence: "Ctrl+N"
        enabled: shortcuts.homeState.addCameraShown && !CommonState.searching
        onActivated: shortcuts.addCamera()
    }
    Shortcut {
        sequence: "Ctrl+F"
        onActivated: shortcuts.find()
    }
    Repeater {
        model: shortcuts.tabKeys
        Item {
            id: tabShortcut
            required property int index
            required property string modelData
            Shortcut {
                sequence: tabShortcut.modelData
                onActivated: shortcuts.homeState.tabIndex = tabShortcut.index // qmllint disable unqualified
            }
        }
    }
}
