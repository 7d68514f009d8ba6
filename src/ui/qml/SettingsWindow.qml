import QtQuick
import QtQuick.Controls

Rectangle {
    color: "white"
    Text {
        anchors.centerIn: parent
        text: "Settings"
        color: Qt.rgba(0.42, 0.43, 0.45, 1)
        font.pixelSize: 15
    }
}
