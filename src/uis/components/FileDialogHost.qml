import QtQuick
import QtQuick.Dialogs
import Nimbora

// The window's file dialog for FilePicker: opens for each request and answers with the chosen
// file, or "" when cancelled.
Item {
    id: host

    readonly property alias dialog: dialog

    function ask(save, title, proposedName, nameFilters) {
        dialog.fileMode = save ? FileDialog.SaveFile : FileDialog.OpenFile
        dialog.title = title
        dialog.nameFilters = nameFilters.length > 0 ? nameFilters : []
        if (proposedName !== "")
            dialog.selectedFile = dialog.currentFolder.toString() + "/" + proposedName
        dialog.open()
    }

    FileDialog {
        id: dialog
        objectName: "fileDialog"
        onAccepted: FilePicker.answer(selectedFile.toString())
        onRejected: FilePicker.answer("")
    }
}
