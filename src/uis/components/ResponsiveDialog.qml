import QtQuick
import QtQuick.Controls
import Nimbora

// A dialog that is a centred modal box on a large window and fills the window (sliding in from the
// right, or from below with slideUp) on a small one.
Popup {
    id: dialog

    // Set by the dialog: the window it is shown in decides the layout.
    readonly property bool large: parent ? parent.width > 500 : true
    property bool slideUp: false
    // Whether a click outside closes the box on a large window.
    property bool dismissible: false
    property int boxWidth: 480

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: large && dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside
                                      : Popup.NoAutoClose
    width: large ? Math.min(boxWidth, parent ? parent.width - 48 : boxWidth)
                 : (parent ? parent.width : boxWidth)
    height: large ? Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
                  : (parent ? parent.height : implicitHeight)
    x: large && parent ? (parent.width - width) / 2 : 0
    y: large && parent ? (parent.height - height) / 2 : 0
    padding: large ? 24 : Paddings.fullScreenDialog

    enter: Transition {
        NumberAnimation {
            property: dialog.slideUp ? "y" : "x"
            from: dialog.large ? (dialog.slideUp ? dialog.y : dialog.x)
                               : (dialog.slideUp ? (dialog.parent ? dialog.parent.height : 0)
                                                 : (dialog.parent ? dialog.parent.width : 0))
            to: dialog.large ? (dialog.slideUp ? dialog.y : dialog.x) : 0
            duration: dialog.large ? 0 : TransitionBuilders.duration
            easing.type: TransitionBuilders.easing
        }
    }
}
