import QtQuick
import QtQuick.Controls
import Pelko

// A round icon button: the symbol dim until hovered (or in its tint), a faint
// circle behind it while hovered; `help` is its tip.
Item {
    id: button
    property string symbol
    property string help
    property bool small: false
    property color tint: "transparent"
    // The close button of a card: Escape presses it while the pill has the keys.
    property bool closesOnEscape: false
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true

    readonly property bool hovered: area.containsMouse
    implicitWidth: small ? 22 : 26
    implicitHeight: implicitWidth

    Accessible.role: Accessible.Button
    Accessible.name: help
    Accessible.onPressAction: button.clicked()

    Shortcut {
        sequence: "Escape"
        enabled: button.closesOnEscape && button.visible && button.enabled
        onActivated: button.clicked()
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        antialiasing: true
        color: button.hovered ? Theme.pillCard : "transparent"
    }
    Symbol {
        anchors.centerIn: parent
        name: button.symbol
        size: button.small ? 10.5 : 11.5
        color: button.tint.a > 0 ? button.tint : button.hovered ? Theme.pillText : Theme.pillTextDim
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    ToolTipText { shown: hovered && help !== ""; text: help; delay: 700 }
}
