import QtQuick

// The translucent white beside the engine editor; a click calls `tapped`,
// which closes the editor as its own close command does. It takes every
// click and wheel turn, so nothing reaches the gallery behind it.
Rectangle {
    id: shade
    signal tapped()
    color: Qt.rgba(1, 1, 1, 0.55)
    // pointer only: the sheet over it closes on Escape
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onClicked: (mouse) => { if (mouse.button === Qt.LeftButton) shade.tapped() }
        onWheel: (wheel) => wheel.accepted = true
    }
}
