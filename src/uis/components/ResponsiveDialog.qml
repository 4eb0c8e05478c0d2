import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import Nimbora

// The one shell of every dialog. Its shape follows the window it is shown in:
//
//   - a centred box over the dimmed window when the window is large (CustomUis.largeScreen), or
//     on every window when alwaysBox is set; the box shows `title` above its content, grows and
//     fades in;
//   - the whole window otherwise, under an app bar (close icon, `title`, appBarActions), sliding in
//     from the right (or from below with slideUp).
//
//     ResponsiveDialog {
//         title: L10n.someTitle
//         boxWidth: 400
//         contentItem: ColumnLayout { … }
//         footer: DialogButtonBox { … }      // optional; shown in both shapes
//     }
//
// It is a Dialog (a Popup): open(), close(), closed(), accept()/reject() all work as usual.
Dialog {
    id: dialog

    // The window decides the shape: wider than 500 logical pixels is large.
    readonly property bool large: parent ? CustomUis.largeScreen(parent.width) : true
    // A box on a small window too (short questions and results).
    property bool alwaysBox: false
    // The whole window on a large window too (a chooser that takes the window's place).
    property bool alwaysFullWindow: false
    // Whether the dialog fills the window (app bar, slide transition) or is a box.
    readonly property bool fullWindow: alwaysFullWindow || (!large && !alwaysBox)

    // Box: its width and, when not 0, its height (otherwise the content's), each at most the
    // window's less boxMargin on every side.
    property int boxWidth: 480
    property int boxHeight: 0
    property int boxMargin: 24
    // Box: whether `title` is shown above the content (off when the content draws its own).
    property bool boxTitleShown: true
    // Box: the colour of the page over the window behind the box (`dim: false` for none).
    property color dimColor: Material.backgroundDimColor
    // Box: whether a click outside or Escape closes it.
    property bool dismissible: false
    // Both shapes: whether Escape closes the dialog (a dismissible box always allows it).
    property bool escapeCloses: false
    // Both shapes: whether Escape does what the close icon does (closeIconClicked(), then close
    // unless closeIconCloses is false), while closeIconEnabled: for workflows whose way out
    // stops a wait before it closes.
    property bool escapeLeaves: false
    // With escapeLeaves: whether Escape closes the dialog while the close icon is disabled (a
    // step whose way out only closes: its Cancel in a box, or the last step's button).
    property bool escapeEnds: false
    // The keyboard's place when the dialog opens; by default its first field, or else the last
    // button of the content (the step's main button).
    property Item initialFocusItem: null

    // Full window: the margin around the content under the app bar (0 for lists that reach the
    // window's edges).
    property int fullWindowPadding: Paddings.fullScreenDialog
    // Full window: the transition comes from below instead of from the right.
    property bool slideUp: false
    // Full window: the app bar's close icon, enabled flag and tool tip. Clicking it emits
    // closeIconClicked() and closes the dialog unless closeIconCloses is false.
    property bool closeIconEnabled: true
    property bool closeIconCloses: true
    property string closeIconToolTip: L10n.close
    // Full window: further actions at the right end of the app bar (ToolButtons).
    property alias appBarActions: actionsRow.data
    readonly property alias appBar: appBar

    signal closeIconClicked()

    parent: Overlay.overlay
    // Modal, unless another modal popup is open above it (see Views.modalPopupAbove): read
    // again once popups have come to or left the overlay (not while it changes, as a change of
    // `modal` makes the overlay change its dimmers).
    modal: !_covered
    dim: true
    property bool _covered: false
    function _readCovered() {
        _covered = parent ? Views.modalPopupAbove(dialog, parent) : false
    }
    Connections {
        target: dialog.parent
        function onChildrenChanged() { Qt.callLater(dialog._readCovered) } // qmllint disable type
    }
    focus: true
    closePolicy: !fullWindow && dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside
                                            : (escapeCloses ? Popup.CloseOnEscape : Popup.NoAutoClose)

    width: fullWindow ? (parent ? parent.width : boxWidth)
                      : Math.min(boxWidth, parent ? parent.width - 2 * boxMargin : boxWidth)
    height: fullWindow ? (parent ? parent.height : implicitHeight)
                       : Math.min(boxHeight > 0 ? boxHeight : implicitHeight,
                                  parent ? parent.height - 2 * boxMargin : implicitHeight)
    x: fullWindow || !parent ? 0 : Math.round((parent.width - width) / 2)
    y: fullWindow || !parent ? 0 : Math.round((parent.height - height) / 2)
    padding: fullWindow ? fullWindowPadding : 24
    topPadding: fullWindow ? fullWindowPadding : (header.visible ? 20 : 24)
    Material.elevation: fullWindow ? 0 : 24

    background: Rectangle {
        id: backgroundRect
        // The window the dialog is shown in.
        readonly property QtObject shownIn: Window.window
        color: dialog.fullWindow ? dialog.Material.backgroundColor : dialog.Material.dialogColor
        radius: dialog.fullWindow ? 0 : 4
        layer.enabled: !dialog.fullWindow
        layer.effect: ElevationEffect {
            elevation: 24
        }

        // Held back while another modal popup is above this dialog.
        Shortcut {
            sequences: [StandardKey.Cancel] // qmllint disable unqualified
            enabled: dialog.opened && dialog.escapeLeaves
                     && (dialog.closeIconEnabled || dialog.escapeEnds)
                     && !(dialog.closePolicy & Popup.CloseOnEscape)
            onActivated: dialog.closeIconEnabled ? dialog._leave() : dialog.close()
        }
        // A control that had the keyboard and went (hidden by the next step) hands it on.
        Connections {
            target: backgroundRect.shownIn
            function onActiveFocusItemChanged() {
                // A popup above that closed stays among the overlay's children: its closing is
                // heard here, as the keyboard comes back.
                if (dialog.opened && dialog._covered)
                    Qt.callLater(dialog._readCovered) // qmllint disable type
                if (dialog.opened && !dialog._covered)
                    Qt.callLater(dialog._keepFocus)
            }
        }
    }

    onOpened: _focusFirst()

    function _leave() {
        dialog.closeIconClicked()
        if (dialog.closeIconCloses)
            dialog.close()
    }

    // The dialog's controls that Tab reaches, in Tab order, each as [item, place] where place is
    // "content", "footer" or "header".
    function _tabStops() {
        const places = [[dialog.contentItem, "content"], [dialog.footer, "footer"],
                        [dialog.header, "header"]]
        const stops = []
        const start = dialog.background.parent
        if (!start)
            return stops
        let item = start.nextItemInFocusChain(true)
        for (let i = 0; item && item !== start && i < 500; ++i) {
            for (const [root, place] of places) {
                if (root && _within(item, root)) {
                    if (stops.some(stop => stop[0] === item))
                        return stops
                    stops.push([item, place])
                    break
                }
            }
            item = item.nextItemInFocusChain(true)
        }
        return stops
    }
    function _within(item, root) {
        for (let up = item; up; up = up.parent)
            if (up === root)
                return true
        return false
    }
    function _focusFirst() {
        if (initialFocusItem && initialFocusItem.visible && initialFocusItem.enabled) {
            initialFocusItem.forceActiveFocus()
            return
        }
        const stops = _tabStops()
        const field = stops.find(stop => stop[1] === "content" && "cursorPosition" in stop[0]
                                         && !stop[0].readOnly)
        const body = stops.filter(stop => stop[1] !== "header")
        const chosen = field ? field : (body.length > 0 ? body[body.length - 1]
                                                        : stops[stops.length - 1])
        if (chosen)
            chosen[0].forceActiveFocus()
    }
    // The keyboard stays in the dialog while it is the top one: a control that went (hidden by
    // the next step), or a dialog above that closed without handing it back, passes it to the
    // control that had it last, or else to the first one.
    property Item _lastFocused: null
    function _keepFocus() {
        const window = backgroundRect.shownIn
        const own = dialog.background.parent
        if (!dialog.opened || dialog._covered || !window || !own)
            return
        const focused = backgroundRect.Window.activeFocusItem
        // (A popup that gets the keyboard back hands it to the control that had it, even when
        // that control has been hidden meanwhile.)
        if (focused && focused !== own && focused !== dialog.contentItem && focused.visible
            && focused.enabled && _within(focused, own)) {
            _lastFocused = focused
            return
        }
        if (focused && focused !== own && _inOtherPopup(focused, own))
            return
        if (_lastFocused && _lastFocused.visible && _lastFocused.enabled
            && _within(_lastFocused, own))
            _lastFocused.forceActiveFocus()
        else
            _focusFirst()
    }
    // Whether item is in a popup (over the same overlay) other than the one whose item is own.
    function _inOtherPopup(item, own) {
        let top = item
        while (top.parent && top.parent !== dialog.parent)
            top = top.parent
        return top.parent === dialog.parent && top !== own
    }
    on_CoveredChanged: {
        if (!_covered)
            Qt.callLater(dialog._keepFocus) // qmllint disable type
    }

    // qmllint disable unqualified
    Overlay.modal: Rectangle {
        color: dialog.dimColor
    }
    Overlay.modeless: Rectangle {
        color: dialog.dimColor
    }
    // qmllint enable unqualified

    header: Item {
        visible: dialog.fullWindow || (dialog.boxTitleShown && dialog.title !== "")
        implicitWidth: dialog.fullWindow ? appBar.implicitWidth : boxTitle.implicitWidth
        implicitHeight: dialog.fullWindow ? appBar.height : boxTitle.implicitHeight

        ToolBar {
            id: appBar
            objectName: "appBar"
            visible: dialog.fullWindow
            width: parent.width
            height: 56
            Material.background: Material.primary
            Material.foreground: "white"

            RowLayout {
                anchors.fill: parent
                spacing: 8
                ToolButton {
                    objectName: "closeIcon"
                    enabled: dialog.closeIconEnabled
                    contentItem: MaterialIcon {
                        name: "close"
                        iconColor: "white"
                        opacity: parent.enabled ? 1 : 0.4
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: dialog.closeIconToolTip
                    Accessible.name: dialog.closeIconToolTip
                    onClicked: {
                        dialog.closeIconClicked()
                        if (dialog.closeIconCloses)
                            dialog.close()
                    }
                }
                Label {
                    objectName: "appBarTitle"
                    Layout.fillWidth: true
                    text: dialog.title
                    font.pixelSize: 20
                    elide: Text.ElideRight
                }
                RowLayout {
                    id: actionsRow
                    spacing: 0
                }
            }
        }

        Label {
            id: boxTitle
            objectName: "boxTitle"
            visible: !dialog.fullWindow
            width: parent.width
            text: dialog.title
            wrapMode: Text.Wrap
            font.pixelSize: 20
            padding: 24
            bottomPadding: 0
        }
    }

    footer: DialogButtonBox {
        visible: count > 0
    }

    // One transition habit: a box grows and fades in, a full window slides in.
    enter: fullWindow ? (slideUp ? slideUpTransition : slideLeftTransition) : growTransition
    exit: fullWindow ? null : shrinkTransition

    readonly property Transition slideLeftTransition: Transition {
        NumberAnimation {
            property: "x"
            from: dialog.parent ? dialog.parent.width : 0
            to: 0
            duration: TransitionBuilders.duration
            easing.type: TransitionBuilders.easing
        }
    }
    readonly property Transition slideUpTransition: Transition {
        NumberAnimation {
            property: "y"
            from: dialog.parent ? dialog.parent.height : 0
            to: 0
            duration: TransitionBuilders.duration
            easing.type: TransitionBuilders.easing
        }
    }
    readonly property Transition growTransition: Transition {
        NumberAnimation { property: "scale"; from: 0.9; to: 1.0; easing.type: Easing.OutQuint; duration: 220 }
        NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; easing.type: Easing.OutCubic; duration: 150 }
    }
    readonly property Transition shrinkTransition: Transition {
        NumberAnimation { property: "scale"; from: 1.0; to: 0.9; easing.type: Easing.OutQuint; duration: 220 }
        NumberAnimation { property: "opacity"; from: 1.0; to: 0.0; easing.type: Easing.OutCubic; duration: 150 }
    }
}
