import QtQuick
import Pelko

// The one capsule button of the engine screens and of the views that reuse
// it. `kind` is "black", "quiet" or "outline"; `small` is the compact size
// (26 high, 12-point title, 10 of side padding; else 30, 12.5 and 13). A
// disabled button keeps its colours and fades to 40 %. No hover look.
Rectangle {
    id: button
    property string kind: "black"
    property bool small: false
    property string text
    property string symbol
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true

    readonly property color labelColor: kind === "black" ? "white" : Theme.ink
    readonly property bool pressed: tap.pressed

    implicitHeight: small ? 26 : 30
    implicitWidth: label.implicitWidth + 2 * (small ? 10 : 13)
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    opacity: enabled ? 1 : 0.4
    color: kind === "black" ? (pressed ? Qt.rgba(0.2, 0.2, 0.2, 1) : "black")
         : kind === "quiet" ? Qt.rgba(0, 0, 0, pressed ? 0.08 : 0.045)
         : (pressed ? Qt.rgba(0, 0, 0, 0.045) : "transparent")
    border.width: kind === "outline" ? 1 : 0
    border.color: Theme.inkLine

    // The icon and the title side by side, 7 apart.
    Row {
        id: label
        anchors.centerIn: parent
        spacing: icon.visible ? 7 : 0
        Symbol {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            color: button.labelColor
            size: 11
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.labelColor
            font.pixelSize: button.small ? 12 : 13  // 12.5: pixel sizes are whole
            font.weight: Font.Medium
        }
    }
    TapHandler {
        id: tap
        onTapped: button.clicked()
    }
}
