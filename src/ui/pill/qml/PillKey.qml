import QtQuick
import Pelko

// A key-cap label: faint text in a thin rounded outline.
Item {
    id: key
    property string text

    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 5

    Text {
        id: label
        anchors.centerIn: parent
        text: key.text
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.Medium
        color: Theme.pillTextFaint
    }
    Rectangle {
        anchors.fill: parent
        radius: 5
        color: "transparent"
        border.width: 1
        border.color: Theme.pillStroke
        antialiasing: true
    }
}
