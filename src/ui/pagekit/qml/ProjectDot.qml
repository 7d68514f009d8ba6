import QtQuick
import Pelko

// A project's coloured initial; the colour follows its position in the list.
Rectangle {
    property string initial: "?"
    property color dotColor: "black"
    property real size: 18

    width: size
    height: size
    radius: 0.28 * size
    color: dotColor
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: parent.initial
        font.pixelSize: Math.round(0.55 * parent.size)
        font.bold: true
        color: "white"
    }
}
