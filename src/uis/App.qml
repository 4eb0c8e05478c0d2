import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Nimbora

ApplicationWindow {
    id: window
    title: L10n.appTitle
    width: 1024
    height: 720
    visible: true
    Material.theme: Material.Light

    HomePage {
        anchors.fill: parent
    }
}
