pragma Singleton
import QtQuick
import Nimbora

// Opens dialogs by the name of their QML file, so that a screen can offer an entry before the
// dialog's file exists (Views.hasView tells whether it does).
//
//     Dialogs.open("SDCardFormatterDialog.qml", Overlay.overlay, { device: someDevice })
//
// The dialog is made over the given item (a window's Overlay.overlay), opened, and destroyed once
// it has closed. Gives the dialog, or null (with a warning that names the file) when its file is
// missing or cannot be made.
//
// make() only makes the object of a file, for the popups that a screen keeps once made: a file
// that is made when first needed is compiled then too, not with the screen that refers to it.
//
//     accountMenu = Dialogs.make("AccountMenu.qml", accountButton, { controls: controls })
//
// askAdminPassword() opens the admin password box for a workflow's request (its
// adminPasswordState); a box that cannot be opened cancels the request, so that the workflow
// waiting for it goes on.
//
//     Dialogs.askAdminPassword(dialog.Overlay.overlay, dialogState.adminPasswordState)
QtObject {
    function make(fileName, parent, properties) {
        if (!Views.hasView(fileName)) {
            console.warn(fileName, "is not a view of this program")
            return null
        }
        const component = Qt.createComponent(Views.viewUrl(fileName))
        if (component.status !== Component.Ready) {
            console.warn(fileName, component.errorString())
            return null
        }
        const made = component.createObject(parent, properties ?? {})
        if (!made)
            console.warn(fileName, "could not be made")
        return made
    }

    function open(fileName, over, properties) {
        // An item without a window (an attached Overlay read from a plain object) has no overlay:
        // a popup made there could never be seen.
        if (!over) {
            console.warn(fileName, "has no window to open in")
            return null
        }
        const dialog = make(fileName, over, properties)
        if (!dialog)
            return null
        dialog.closed.connect(function () { dialog.destroy() })
        dialog.open()
        return dialog
    }

    function askAdminPassword(over, request) {
        if (!request)
            return null
        const dialog = open("AdminPasswordInputterDialog.qml", over, { dialogState: request })
        if (!dialog)
            request.cancel()
        return dialog
    }
}
