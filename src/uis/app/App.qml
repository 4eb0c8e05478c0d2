import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Nimbora

// The main window: title, light theme, the home screen, and around everything the key listener
// for the pro-mode chord. The window also hosts the snack bars and the file dialog that
// FilePicker asks for.
ApplicationWindow {
    id: window
    objectName: "appWindow"

    readonly property alias homePage: homePage
    readonly property alias snackBarHost: snackBarHost

    title: DemoMode.title(L10n.appTitle)
    width: 1024
    height: 720
    minimumWidth: 320
    minimumHeight: 400
    visible: true
    Material.theme: Material.Light
    Material.primary: Material.Indigo
    Material.accent: Material.Indigo
    // Button texts as written ("Cancel", not "CANCEL").
    font.capitalization: Font.MixedCase

    Component.onCompleted: StartupProbe.watch(window)

    // Enter clicks the focused button, as Space does.
    EnterKeyActivation {
        window: window
    }

    KeyEventListener {
        id: keyEventListener
        anchors.fill: parent
        focus: true

        HomePage {
            id: homePage
            anchors.fill: parent
        }

        SnackBarHost {
            id: snackBarHost
        }
    }

    // FilePicker's requests are answered by the window's file dialog, made when first needed.
    Connections {
        target: FilePicker
        function onRequested(save, title, proposedName, nameFilters) {
            fileDialogLoader.active = true
            fileDialogLoader.item.ask(save, title, proposedName, nameFilters) // qmllint disable type
        }
    }

    Loader {
        id: fileDialogLoader
        active: false
        source: "FileDialogHost.qml"
    }
}
