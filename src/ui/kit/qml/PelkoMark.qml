import QtQuick
import Pelko

// The logo glyph: two slanted strokes. With a phase above zero the strokes
// move and fade; `spinning` drives the phase itself (one cycle per 1.1 s),
// which makes the mark the busy indicator.
Item {
    id: mark
    property real size: 11
    property color color: Theme.ink
    property real phase: 0
    property bool spinning: false

    implicitWidth: size * 0.95
    implicitHeight: size

    Timer {
        running: mark.spinning && mark.visible && SharedViews.showing(mark.Window.visibility)
        repeat: true
        interval: 16
        triggeredOnStart: true
        onTriggered: mark.phase = SharedViews.spinningPhase()
    }

    Row {
        anchors.centerIn: parent
        spacing: mark.size * 0.16
        Repeater {
            model: 2
            Item {
                required property int index
                width: mark.size * 0.18
                height: mark.size
                Rectangle {
                    width: parent.width
                    height: parent.height
                    radius: width / 2
                    antialiasing: true
                    rotation: 28
                    color: mark.color
                    x: SharedViews.markOffset(parent.index, mark.phase, mark.size)
                    opacity: SharedViews.markOpacity(parent.index, mark.phase, mark.size)
                }
            }
        }
    }
}
