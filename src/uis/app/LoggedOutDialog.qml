import QtQuick
import QtQuick.Controls
import Nimbora

// The box that says the sign-in has ended (its text from the cloud state), with "OK".
// AccountControls makes it over the window's overlay when first asked for and keeps it.
//
//     LoggedOutDialog { cloudState: homeCloudState }   // made with Overlay.overlay as its parent
Dialog {
    id: loggedOutDialog
    objectName: "loggedOutDialog"

    property HomePageCloudState cloudState

    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 32 : 400)
    modal: true
    // Escape is "OK"; a click outside is not.
    closePolicy: Popup.CloseOnEscape
    title: L10n.loggedOut
    Label {
        width: parent ? parent.width : 300
        text: loggedOutDialog.cloudState ? loggedOutDialog.cloudState.loggedOutMessage
                                         : L10n.loginInformationHasBeenDeleted
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }
    footer: DialogButtonBox {
        Button {
            id: okButton
            objectName: "loggedOutOk"
            text: L10n.okTitleCase
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
        }
    }
    onOpened: okButton.forceActiveFocus()
    onAccepted: close()
    onClosed: if (cloudState) cloudState._loggedOutDialogClosed()
}
