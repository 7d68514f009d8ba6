import QtQuick
import Pelko

// An engine's icon tile: a black rounded square with its symbol in white and
// a faint light edge along its top.
Rectangle {
    id: tile
    property string icon
    property real size: 30
    width: size
    height: size
    radius: 0.27 * size
    color: "black"
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "transparent"
        border.width: 1
        border.color: "transparent"
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.22) }
            GradientStop { position: 0.04; color: Qt.rgba(1, 1, 1, 0) }
        }
    }
    Symbol {
        anchors.centerIn: parent
        name: tile.icon
        color: "white"
        size: 0.43 * tile.size
    }
}
