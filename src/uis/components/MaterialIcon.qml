import QtQuick
import Nimbora

// One glyph of the Material Icons font, by its ligature name ("refresh", "videocam", ...).
// outlined draws only the glyph's contour, for the unselected state of filled icons.
Text {
    id: icon

    property string name
    property real size: 24
    property bool outlined: false
    property color iconColor: "black"

    text: name
    color: outlined ? "transparent" : iconColor
    style: outlined ? Text.Outline : Text.Normal
    styleColor: iconColor
    font.family: CustomUis.iconFontFamily()
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    textFormat: Text.PlainText
    Accessible.ignored: true
}
