pragma Singleton
import QtQuick

// The timing of the one dialog transition habit (see ResponsiveDialog.qml): a full-window dialog
// slides in from one window width to the right (or one window height below) on an ease-out
// quadratic curve, over this duration.
QtObject {
    readonly property int duration: 300
    readonly property int easing: Easing.OutQuad
}
