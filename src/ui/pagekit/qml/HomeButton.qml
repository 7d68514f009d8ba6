import QtQuick
import Pelko

// A capsule button of the Today kit; kind 0 black, 1 quiet, 2 outline.
Item {
    id: button
    property string text
    property int kind: 1
    property bool small: false
    property string help
    default property alias extra: row.data
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true
    implicitWidth: row.implicitWidth + (small ? 20 : 26)
    implicitHeight: small ? 26 : 30
    width: implicitWidth
    height: implicitHeight
    opacity: enabled ? 1 : 0.4

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(0, 0, 0, HomeKit.buttonFill(button.kind, area.containsMouse, area.pressed))
        border.width: button.kind === 2 ? 1 : 0
        border.color: Theme.inkLine
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            font.pixelSize: button.small ? 12 : 13
            font.weight: Font.Medium
            color: HomeKit.buttonInk(button.kind)
            maximumLineCount: 1
        }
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
