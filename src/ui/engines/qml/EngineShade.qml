import QtQuick

// The translucent white beside the engine editor; a click calls `tapped`,
// which closes the editor as its own close command does. It takes every
// click, wheel turn and hover, so nothing reaches the gallery behind it (a
// card beneath keeps no hover, nor its help tip).
Rectangle {
    id: shade
    signal tapped()
    color: Qt.rgba(1, 1, 1, 0.55)
    // pointer only: the sheet over it closes on Escape
    PressGuard {
        onClicked: (mouse) => { if (mouse.button === Qt.LeftButton) shade.tapped() }
    }
}
