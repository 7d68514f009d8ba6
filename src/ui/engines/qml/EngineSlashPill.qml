import QtQuick
import Pelko

// A black pill with a white "/" tile and an engine's name.
Rectangle {
    id: pill
    property string name
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 34
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: "black"
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.12)
    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 4.5
            color: "white"
            Text {
                anchors.centerIn: parent
                text: "/"
                color: "black"
                font.pixelSize: 10
                font.bold: true
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: pill.name
            color: "white"
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }
}
