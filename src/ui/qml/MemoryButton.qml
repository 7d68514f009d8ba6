import QtQuick
import Pelko

// A capsule button of the memory pages: "quiet" (light fill), "outline"
// (a thin border) or "black".
Rectangle {
    id: button
    property string text
    property string kind: "quiet"
    property string help
    signal clicked()
    readonly property bool pressed: area.pressed
    width: label.implicitWidth + 20
    height: 26
    radius: 13
    color: kind === "black" ? (pressed ? Qt.rgba(0.13, 0.13, 0.13, 1) : "black")
         : kind === "outline" ? (pressed ? Qt.rgba(0, 0, 0, 0.045) : "transparent")
         : (pressed ? Qt.rgba(0, 0, 0, 0.08) : Qt.rgba(0, 0, 0, 0.045))
    border.width: kind === "outline" ? 1 : 0
    border.color: Theme.inkLine
    opacity: enabled ? 1 : 0.45
    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        font.pixelSize: 12
        font.weight: Font.Medium
        color: button.kind === "black" ? "white" : Theme.ink
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    ToolTipText { text: button.help; shown: area.containsMouse && button.help !== "" }
}
