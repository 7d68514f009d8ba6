import QtQuick
import Pelko

// The label of the home footer's primary button: its text, then the Return
// symbol at half strength, the hint that Return does the same.
Row {
    id: action
    property string label
    property color color: "black"
    spacing: 6
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: action.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: action.color
    }
    Symbol {
        anchors.verticalCenter: parent.verticalCenter
        name: "return"
        size: 9.5
        color: action.color
        opacity: 0.5
    }
}
