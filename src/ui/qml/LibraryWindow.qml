import QtQuick
import QtQuick.Controls

// The Library window. Its pages arrive with the Library view; until then it
// shows the chrome band and an empty page.
Rectangle {
    color: "white"
    Rectangle {
        id: band
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        color: "white"
    }
    Text {
        anchors.centerIn: parent
        text: "Corvalint Bar Library"
        color: Qt.rgba(0.42, 0.43, 0.45, 1)
        font.pixelSize: 15
    }
}
