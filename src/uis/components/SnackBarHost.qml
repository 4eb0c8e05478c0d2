import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Nimbora

// Shows the snack bars asked for through SnackBars.show(text): floating above the bottom edge,
// 300 logical pixels wide, with the one action "Close" that hides the bar at once. Bars that come
// while one is shown wait their turn.
Item {
    id: host

    // How long a bar stays when nobody closes it.
    property int displayTime: 4000
    property var queue: []
    // The bar's popup, made for the first bar and kept (the window's first frame shows none).
    property Popup barPopup: null
    readonly property bool showing: barPopup !== null && barPopup.shown
    readonly property string currentText: barPopup ? barPopup.text : ""

    anchors.fill: parent
    z: 1000

    function show(text) {
        queue.push(text)
        if (!showing)
            next()
    }

    function next() {
        if (queue.length === 0)
            return
        if (!barPopup)
            barPopup = barComponent.createObject(host)
        barPopup.text = queue.shift()
        barPopup.open()
        barPopup.shown = true
        timer.restart()
    }

    function close() {
        timer.stop()
        if (barPopup) {
            barPopup.shown = false
            barPopup.close()
        }
        Qt.callLater(next)
    }

    Connections {
        target: SnackBars
        function onShown(text) { host.show(text) }
    }

    Timer {
        id: timer
        interval: host.displayTime
        onTriggered: host.close()
    }

    // The bar is a popup of its own, so that it stands above every dialog, also a modal one that
    // fills the window, and its "Close" can be clicked there.
    Component {
        id: barComponent
        Popup {
            id: barPopup
            property string text
            property bool shown: false
            parent: Overlay.overlay
            z: 1000
            modal: false
            focus: false
            closePolicy: Popup.NoAutoClose
            padding: 0
            background: null
            width: 300
            height: bar.implicitHeight
            x: parent ? (parent.width - width) / 2 : 0
            y: parent ? parent.height - height - 16 : 0

            contentItem: Rectangle {
                id: bar
                objectName: "snackBar"
                implicitHeight: row.implicitHeight + 12
                radius: 4
                color: "#323232"
                opacity: 0

                states: State {
                    name: "shown"
                    when: barPopup.shown
                    PropertyChanges { target: bar; opacity: 1 }
                }
                // Fades in; "Close" hides it at once.
                transitions: Transition {
                    to: "shown"
                    NumberAnimation { property: "opacity"; duration: 150; easing.type: Easing.OutQuad }
                }

                Row {
                    id: row
                    anchors.verticalCenter: parent.verticalCenter
                    x: 16
                    spacing: 8

                    Label {
                        id: message
                        objectName: "snackBarText"
                        text: barPopup.text
                        // Snack bars repeat names and paths from outside.
                        textFormat: Text.PlainText
                        width: bar.width - 16 - 8 - closeButton.width - 8
                        anchors.verticalCenter: parent.verticalCenter
                        color: "white"
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                    }

                    Button {
                        id: closeButton
                        objectName: "snackBarClose"
                        anchors.verticalCenter: parent.verticalCenter
                        flat: true
                        text: L10n.close
                        Material.foreground: Material.color(Material.Blue, Material.Shade200)
                        onClicked: host.close()
                    }
                }
            }
        }
    }
}
