pragma Singleton
import QtQuick

// Margins shared by the screens, in logical pixels.
QtObject {
    // Dialogs that fill the window keep this margin on every side.
    readonly property int fullScreenDialog: 24

    // The account menu's e-mail line: 8 left and right, 10 above and below.
    readonly property QtObject menuUserEmail: QtObject {
        id: userEmail
        readonly property int left: 8
        readonly property int right: 8
        readonly property int top: 10
        readonly property int bottom: 10
    }
    readonly property int menuUserEmailHorizontal: userEmail.left
    readonly property int menuUserEmailVertical: userEmail.top

    // The account menu's project group: 5 on the left.
    readonly property QtObject menuGroup: QtObject {
        id: group
        readonly property int left: 5
        readonly property int right: 0
        readonly property int top: 0
        readonly property int bottom: 0
    }
    readonly property int menuGroupLeft: group.left
}
