pragma Singleton
import QtQuick
import Nimbora

// Opens dialogs by the name of their QML file, so that a screen can offer an entry before the
// dialog's file exists (CustomUis.hasView tells whether it does).
//
//     Dialogs.open("SDCardFormatterDialog.qml", Overlay.overlay, { device: someDevice })
//
// The dialog is made over the given item (a window's Overlay.overlay), opened, and destroyed once
// it has closed. Gives the dialog, or null when its file is missing or cannot be made.
QtObject {
    function open(fileName, over, properties) {
        if (!CustomUis.hasView(fileName))
            return null
        const component = Qt.createComponent(CustomUis.viewUrl(fileName))
        if (component.status !== Component.Ready) {
            console.warn(fileName, component.errorString())
            return null
        }
        const dialog = component.createObject(over, properties ?? {})
        if (!dialog) {
            console.warn(fileName, "could not be made")
            return null
        }
        dialog.closed.connect(function () { dialog.destroy() })
        dialog.open()
        return dialog
    }
}
