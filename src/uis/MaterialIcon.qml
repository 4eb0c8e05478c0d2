import QtQuick

// One glyph of the Material Icons font, by its ligature name ("refresh", "videocam", ...).
Text {
    id: icon

    property string name
    property real size: 24

    FontLoader {
        id: iconFont
        source: "qrc:/fonts/MaterialIcons-Regular.ttf"
    }

    text: name
    font.family: iconFont.name
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    textFormat: Text.PlainText
    Accessible.ignored: true
}
