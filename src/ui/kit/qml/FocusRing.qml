import QtQuick
import Pelko

// The ring drawn around the control that has the keyboard focus; placed and
// shown by the window (KeyboardFocus), over everything else.
Rectangle {
    objectName: "focusRing"
    color: "transparent"
    radius: 7
    border.width: 2
    border.color: Theme.focusRing
    antialiasing: true
    visible: false
    z: 2000000
}
