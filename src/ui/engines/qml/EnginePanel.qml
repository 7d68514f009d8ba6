import QtQuick
import Pelko

// The engine editor's panel at the right edge of the Engines page: 470 wide,
// paper, its shadow cast to the left and its left border line. The editor
// fills it with its head, form and footer; the page shows it empty while the
// editor is being made, so the two never differ in size or edge.
Rectangle {
    id: panel
    anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
    width: 470
    color: Theme.paper
    // Clicks and wheel turns on the panel, on its controls or between
    // them, never reach the cards beneath it.
    PressGuard {}
    Rectangle {  // the shadow cast to the left
        z: -1
        anchors { right: parent.left; top: parent.top; bottom: parent.bottom }
        width: 20
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.06) }
        }
    }
    Rectangle {  // the left border
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 1
        color: Theme.inkLine
    }
}
