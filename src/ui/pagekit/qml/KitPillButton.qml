import QtQuick
import Pelko

// A capsule button of the memory pages; kind 0 quiet, 1 outline, 2 black.
Item {
    id: button
    property string text
    property int kind: 0
    property string help
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true
    implicitWidth: label.implicitWidth + 20
    implicitHeight: 26
    width: implicitWidth
    height: implicitHeight
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: PageKit.pillBackground(button.kind, area.pressed)
        border.width: button.kind === 1 ? 1 : 0
        border.color: Theme.inkLine
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: button.kind === 2 ? "white" : Theme.ink
        maximumLineCount: 1
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    ToolTipText { shown: area.containsMouse; text: button.help }
}
