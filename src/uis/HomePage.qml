import QtQuick
import QtQuick.Controls
import Nimbora

Page {
    title: L10n.appTitle
    header: ToolBar {
        Label {
            text: L10n.appTitle
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 16
            font.pixelSize: 20
        }
    }
}
