import QtQml
import Nimbora

// A scene of a table in scenes/ (see README.md): one dialog made from its view file with the row's
// properties, or the "Logging in" dialog opened as the program opens it, its state object given
// the row's changes before it opens (or once it is open), then shown.
QtObject {
    property var window
    property var row
    property bool ready: false
    property var dialog

    // Each change is [member, values...]: a method called with the values, or a property given
    // the first.
    function apply(target, changes) {
        for (const change of changes || []) {
            const member = change[0]
            const values = change.slice(1)
            if (typeof target[member] === "function")
                target[member](...values)
            else
                target[member] = values[0]
        }
    }

    function stateObject() {
        return row.logIn ? dialog.helper.helperState : dialog.dialogState
    }

    function prepare() {
        apply(CommonState, row.common)
        if (row.logIn) {
            dialog = window.homePage.accountControls.openLogInDialog()
        } else {
            const component = Qt.createComponent("qrc:/qt/qml/Nimbora/" + row.view)
            dialog = component.createObject(window.contentItem, row.properties || {})
            if (!row.stateOnceOpen)
                apply(stateObject(), row.state)
            if (row.readyWhenOpened)
                dialog.openedChanged.connect(function () { ready = dialog.opened })
            dialog.open()
            if (row.popup)
                dialog[row.popup].open()
        }
        if (row.logIn || row.stateOnceOpen)
            apply(stateObject(), row.state)
        if (!row.readyWhenOpened)
            ready = true
    }
}
