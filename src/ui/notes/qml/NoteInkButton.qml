import QtQuick
import Pelko

// The black capsule of a note page's main actions; 40 % strength when disabled.
Rectangle {
    id: button
    property string title
    property bool small: false
    readonly property bool hover: area.containsMouse
    readonly property bool pressed: area.pressed
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true

    implicitWidth: label.implicitWidth + 2 * (small ? 11 : 13)
    implicitHeight: small ? 26 : 30
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Qt.rgba(0, 0, 0, pressed && enabled ? 0.75 : hover && enabled ? 0.86 : 1)
    opacity: enabled ? 1 : 0.4

    Text {
        id: label
        anchors.centerIn: parent
        text: button.title
        textFormat: Text.PlainText
        font.pixelSize: button.small ? 12 : 13
        font.weight: Font.Medium
        color: "white"
        maximumLineCount: 1
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (button.enabled) button.clicked()
    }
}
