import QtQuick
import QtQuick.Controls
import Pelko

// The square icon button of the Library window's chrome: a 30-point square,
// filled faintly while hovered.
Item {
    id: button
    property string symbol
    property string help
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true

    implicitWidth: 30
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: hover.hovered ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
    }
    Symbol {
        anchors.centerIn: parent
        name: button.symbol
        size: 13.5
        color: hover.hovered ? Theme.ink : Theme.inkDim
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: button.clicked() }
    ToolTipText { shown: hover.hovered && help !== ""; text: help; delay: 600 }
}
