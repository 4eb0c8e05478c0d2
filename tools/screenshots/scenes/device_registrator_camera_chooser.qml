import QtQml
import Nimbora

// The device registration dialog replacing a camera: the camera chooser over the whole window
// with the current project's cameras under their groups. Signs in first, through the sandbox's
// cloud simulator and stand-in browser:
//   scripts/sandbox -- env NIMBORA_BUILD_DIR=build/tests scripts/screenshots OUT \
//       device_registrator_camera_chooser
QtObject {
    property var window
    property bool needsSandbox: true
    property bool ready: false
    property var dialog
    property Timer waiting: Timer {
        interval: 100
        repeat: true
        onTriggered: {
            const logIn = window.homePage.accountControls.logInDialog
            // Null until the first "Log in" (none when already signed in).
            const shown = logIn !== null && logIn.visible
            if (shown && logIn.helper && logIn.helper.helperState.succeeded)
                logIn.close()
            if (!CommonState.loggedIn || shown)
                return
            if (!dialog) {
                const component =
                    Qt.createComponent("qrc:/qt/qml/Nimbora/DeviceRegistratorDialog.qml")
                dialog = component.createObject(window.contentItem,
                                                { replacing: true, cloudClient: CloudClient })
                dialog.dialogState.previewStep("choosing")
                dialog.open()
                dialog.cameraChooser.open()
                return
            }
            const list = dialog.cameraChooser.contentItem.item
            if (list && list.contentState.items.length > 0 && !CommonState.searching) {
                stop()
                ready = true
            }
        }
    }
    function prepare() {
        if (!CommonState.loggedIn)
            window.homePage.accountControls.openLogInDialog()
        waiting.start()
    }
}
