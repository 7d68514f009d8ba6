import QtQuick
import QtQuick.Controls
import Pelko

// A pill button in one of three kinds: "primary" (white capsule, black text),
// "quiet" (a translucent card) and "ghost" (no background until hovered).
// `symbol` adds an icon before the title, `trailingSymbol` one after it.
Item {
    id: button
    property string text
    property string kind: "quiet"
    property bool small: false
    property string symbol
    property string trailingSymbol
    property string help  // a tip shown under the pointer
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true

    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed
    readonly property color foreground: kind === "primary" ? "black"
                                      : kind === "ghost" && !hovered ? Theme.pillTextDim
                                      : Theme.pillText
    readonly property real padding: small ? 9 : (kind === "ghost" ? 10 : 13)

    implicitWidth: row.implicitWidth + 2 * padding
    implicitHeight: small ? 22 : 30
    opacity: enabled ? 1 : 0.4

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (button.enabled) button.clicked()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        antialiasing: true
        color: {
            if (button.kind === "primary")
                return button.pressed ? Qt.rgba(1, 1, 1, 0.8) : button.hovered ? Qt.rgba(1, 1, 1, 0.92) : "white"
            if (button.kind === "quiet")
                return button.pressed ? Qt.rgba(1, 1, 1, 0.2) : button.hovered ? Theme.pillCardHover : Theme.pillCard
            return button.pressed ? Theme.pillCardHover : button.hovered ? Theme.pillCard : "transparent"
        }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            color: button.foreground
            size: button.small ? 11 : 12
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: button.small ? 12 : 13
            font.weight: Font.Medium
            color: button.foreground
        }
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: button.trailingSymbol
            color: button.foreground
            size: 9
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        onClicked: button.clicked()
    }
    ToolTipText { shown: hovered && help !== ""; text: help; delay: 700 }
}
