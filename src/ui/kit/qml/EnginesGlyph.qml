import QtQuick
import Pelko

// The engines icon: a rounded square crossed by a slash, stroked in `color`
// in a square of side `size` (drawn on a 24-unit grid).
Item {
    id: glyph
    property real size: 20
    property color color: Theme.ink
    readonly property real u: size / 24

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    // The square from (4, 4) to (20, 20), its line centred on that edge.
    Rectangle {
        x: 4 * glyph.u - border.width / 2
        y: x
        width: 16 * glyph.u + border.width
        height: width
        radius: 4 * glyph.u + border.width / 2
        color: "transparent"
        border.width: 1.6 * glyph.u
        border.color: glyph.color
    }
    // The slash from (14, 8) to (10, 16), with round ends.
    Rectangle {
        width: 1.6 * glyph.u
        height: Math.sqrt(80) * glyph.u + width
        radius: width / 2
        x: 12 * glyph.u - width / 2
        y: 12 * glyph.u - height / 2
        rotation: Math.atan2(4, 8) * 180 / Math.PI
        color: glyph.color
    }
}
