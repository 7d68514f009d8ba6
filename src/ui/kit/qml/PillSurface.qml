import QtQuick
import Pelko

// The pill's background: a black rounded shape with a close, sharp shadow and
// a wide soft one below it, and a faint white edge.
Item {
    id: surface
    property real radius: 15

    // The wide shadow: black at about 20 %, blurred over 16, 10 lower.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * 4
            x: -spread / 2
            y: 10 - spread / 2
            width: surface.width + spread
            height: surface.height + spread
            radius: surface.radius + spread / 2
            color: "black"
            opacity: 0.05
            antialiasing: true
        }
    }
    // The close shadow: black at 25 %, 1 lower.
    Rectangle {
        y: 1
        width: surface.width
        height: surface.height
        radius: surface.radius
        color: Qt.rgba(0, 0, 0, 0.25)
        antialiasing: true
    }
    Rectangle {
        anchors.fill: parent
        radius: surface.radius
        color: Theme.pill
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)
        antialiasing: true
    }
}
