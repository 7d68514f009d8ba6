import QtQuick
import Pelko

// The pulsing red dot of a recording in progress: between full strength and
// 45 % and back, 0.9 s each way, for as long as it is shown (its window
// drawn).
Rectangle {
    id: dot
    property real size: 6
    width: size
    height: size
    radius: size / 2
    color: Theme.record
    antialiasing: true

    SequentialAnimation on opacity {
        running: dot.visible && SharedViews.showing(dot.Window.visibility)
        loops: Animation.Infinite
        NumberAnimation { from: 1; to: 0.45; duration: 900; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 0.45; to: 1; duration: 900; easing.type: Easing.InOutQuad }
    }
}
