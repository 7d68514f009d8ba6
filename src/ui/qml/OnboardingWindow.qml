import QtQuick
import QtQuick.Controls

Rectangle {
    color: "white"
    signal finish()
    Text {
        anchors.centerIn: parent
        text: "Set up Corvalint Bar"
        color: Qt.rgba(0.42, 0.43, 0.45, 1)
        font.pixelSize: 15
    }
}
