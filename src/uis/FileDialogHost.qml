import QtCore
import QtQuick
import QtQuick.Dialogs
import Nimbora

// The window's file dialog for FilePicker: opens for each request and answers with the chosen
// file or "" when cancelled.
FileDialog {
    id: dialog

    function ask(save, title, proposedName, nameFilters) {
        dialog.fileMode = save ? FileDialog.SaveFile : FileDialog.OpenFile
        dialog.title = title
        dialog.nameFilters = nameFilters.length > 0 ? nameFilters : []
        if (dialog.currentFolder.toString() === "")
            dialog.currentFolder = StandardPaths.writableLocation(StandardPaths.DocumentsLocation)
        if (proposedName !== "")
            dialog.selectedFile = dialog.currentFolder.toString() + "/" + proposedName
        dialog.open()
    }

    onAccepted: FilePicker.answer(selectedFile.toString())
    onRejected: FilePicker.answer("")
}
