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
    // The bar's popup (SnackBar.qml), made for the first bar and kept: the window's first frame
    // shows none, and its file is compiled when first made.
    property QtObject barPopup: null
    // qmllint disable type
    readonly property bool showing: barPopup !== null && barPopup.shown
    readonly property string currentText: barPopup ? barPopup.text : ""
    // qmllint enable type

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
        if (!barPopup) {
            barPopup = Dialogs.make("SnackBar.qml", host)
            if (!barPopup) {
                queue = []
                return
            }
            barPopup.closeClicked.connect(host.close)
        }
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
}
