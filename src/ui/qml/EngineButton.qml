import QtQuick
import Pelko

// The engine pages' capsule button: `kind` is "black", "quiet" or "outline";
// `small` makes it 26 high with 10 of side padding instead of 30 and 13.
Rectangle {
    id: button
    property string kind: "black"
    property bool small: false
    property string text
    property string symbol
    signal clicked()

    readonly property color labelColor: kind === "black" ? "white" : Theme.ink
    readonly property bool pressed: tap.pressed

    implicitHeight: small ? 26 : 30
    implicitWidth: content.implicitWidth + (small ? 20 : 26)
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    opacity: enabled ? 1 : 0.4
    color: kind === "black" ? (pressed ? Qt.rgba(0.2, 0.2, 0.22, 1) : Theme.ink)
         : kind === "quiet" ? (pressed ? Qt.rgba(0, 0, 0, 0.1) : Qt.rgba(0, 0, 0, 0.05))
         : (pressed ? Qt.rgba(0, 0, 0, 0.05) : "transparent")
    border.width: kind === "outline" ? 1 : 0
    border.color: Theme.inkLine

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 5
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            color: button.labelColor
            size: button.small ? 11 : 12
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.labelColor
            font.pixelSize: button.small ? 12 : 13
            font.weight: Font.Medium
        }
    }
    TapHandler {
        id: tap
        onTapped: button.clicked()
    }
}
