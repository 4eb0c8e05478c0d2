import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Nimbora

// The window's file dialog for FilePicker: opens for each request and answers with the chosen
// file, or "" when cancelled. It opens in FilePicker.startFolder (the documents folder, then the
// folder last used) and its accept button says what it does ("Save" or "Open").
//
// Where the desktop offers a dialog of its own, Qt shows that one. Elsewhere Qt shows its own dialog
// in the window, whose name field would join whatever is typed to the folder shown: there the typed
// name is read from the field and FilePicker resolves it, so that a full path or "~/…" is taken
// as it stands.
Item {
    id: host

    readonly property alias dialog: dialog
    property bool saving: false
    // Qt's own dialog's name field, found when that dialog opens (it leaves the window's overlay
    // when the dialog closes, before the answer is read).
    property Item nameField: null
    // What the user last typed into it in this dialog ("" when nothing). The field itself shows only
    // the last part of a typed path once the dialog has taken it, so what was typed is kept here.
    property string typedName: ""
    property Item _connectedField: null

    function _takeNameField(field) {
        host.nameField = field
        if (field && field !== host._connectedField) {
            host._connectedField = field
            field.textEdited.connect(() => { host.typedName = field.text })
        }
    }

    // The typed name, unless the user picked another file from the list after typing it.
    function _typedAnswer() {
        const field = host.nameField
        if (!host.saving || !field || host.typedName.trim() === "")
            return ""
        const shown = field.text.trim()
        const typed = host.typedName.trim()
        const leaf = typed.substring(typed.lastIndexOf("/") + 1)
        return shown === typed || shown === leaf ? host.typedName : ""
    }

    // Qt's own dialog lists every file of the folder whatever its name filter says: its list is
    // given the filter's patterns here (a desktop dialog applies them itself).
    property var _globs: []
    function _applyNameFilters() {
        const list = findVisible(host.Overlay.overlay, "fileDialogListView")
        if (list && list.model && list.model.nameFilters !== undefined)
            list.model.nameFilters = host._globs
        return list !== null
    }

    // Qt's own open dialog takes a typed or pasted path in the text field of its folder bar, which
    // it shows only after Ctrl+L: the field is shown from the start, so that the user sees it.
    function _offerPathField() {
        if (host.saving)
            return true
        const bar = findMatching(host.Overlay.overlay,
                                 (item) => item.textField !== undefined && item.upButton !== undefined)
        if (!bar || !bar.textField)
            return false
        const field = bar.textField
        field.objectName = "filePathField"
        field.placeholderText = L10n.fileDialogTypeAPath
        // Starts with the folder shown, so that a name can be typed after it.
        if (dialog.currentFolder.toString().startsWith("file://"))
            field.text = decodeURIComponent(dialog.currentFolder.toString().substring(7)) + "/"
        if (bar.contentItem)
            bar.contentItem.visible = false
        field.visible = true
        return true
    }

    function findMatching(item, test) {
        if (!item)
            return null
        if (item.visible && test(item))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findMatching(item.children[i], test)
            if (found)
                return found
        }
        return null
    }

    // Qt's own dialog labels its name field and filter in the language of Qt's catalogue: they
    // take the program's texts (the labels sit beside the name field in the dialog's footer).
    function _nameLabels() {
        const field = findVisible(host.Overlay.overlay, "fileNameTextField")
                   ?? findAny(host.Overlay.overlay, "fileNameTextField")
        const footer = field ? field.parent : null
        if (!footer || footer.children.length < 3)
            return false
        const nameLabel = footer.children[0]
        const filterLabel = footer.children[2]
        if (nameLabel.text !== undefined && nameLabel !== field)
            nameLabel.text = L10n.fileDialogFileName
        if (filterLabel.text !== undefined && filterLabel !== field)
            filterLabel.text = L10n.fileDialogFilter
        return true
    }

    function findAny(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findAny(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // Qt's own dialog's name field while that dialog is open (null for a desktop dialog).
    function typedNameField() {
        return findVisible(host.Overlay.overlay, "fileNameTextField")
    }

    function findVisible(item, name) {
        if (!item)
            return null
        if (item.objectName === name && item.visible)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findVisible(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function ask(save, title, proposedName, nameFilters) {
        host.saving = save
        dialog.fileMode = save ? FileDialog.SaveFile : FileDialog.OpenFile
        dialog.title = title
        dialog.acceptLabel = save ? L10n.fileDialogSave : L10n.fileDialogOpen
        dialog.rejectLabel = L10n.fileDialogCancel
        dialog.nameFilters = nameFilters.length > 0 ? nameFilters : []
        host._globs = nameFilters.length > 0 ? nameFilters : ["*"]
        dialog.currentFolder = FilePicker.startFolder
        // Only a save may propose a file that does not exist yet.
        if (save && proposedName !== "")
            dialog.selectedFile = FilePicker.startFolder.toString() + "/"
                    + encodeURIComponent(proposedName)
        host.nameField = null
        host.typedName = ""
        dialog.open()
        host._takeNameField(host.typedNameField())
        const ready = host._applyNameFilters() && host._offerPathField() && host._nameLabels()
        if (!host.nameField || !ready)
            Qt.callLater(() => {
                if (!dialog.visible)
                    return
                host._takeNameField(host.typedNameField())
                host._applyNameFilters()
                host._offerPathField()
                host._nameLabels()
            })
    }

    FileDialog {
        id: dialog
        objectName: "fileDialog"
        onAccepted: {
            const typed = host._typedAnswer()
            host.nameField = null
            if (typed !== "")
                FilePicker.answerTyped(dialog.currentFolder, typed)
            else
                FilePicker.answer(selectedFile.toString())
        }
        onRejected: {
            host.nameField = null
            FilePicker.answer("")
        }
    }
}
