import QtQuick
import Pelko

// The skeleton of notes being written: four bars pulsing between full and
// half strength while shown (its window drawn).
Column {
    id: skeleton
    property bool dim: false
    spacing: 12
    topPadding: 6
    opacity: dim ? 0.5 : 1
    Behavior on opacity { NumberAnimation { duration: 900; easing.type: Easing.InOutQuad } }

    Repeater {
        model: [0.8, 0.6, 0.9, 0.4]
        delegate: Rectangle {
            required property real modelData
            width: skeleton.width * modelData
            height: 11
            radius: 5
            color: Qt.rgba(0, 0, 0, 0.06)
        }
    }
    Timer {
        running: skeleton.visible && SharedViews.showing(skeleton.Window.visibility)
        interval: 900
        repeat: true
        triggeredOnStart: true
        onTriggered: skeleton.dim = !skeleton.dim
    }
}
