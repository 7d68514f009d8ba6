import QtQuick
import QtQuick.Controls
import Pelko

// A 28-point icon button of a conversation panel's header.
Rectangle {
    id: button
    property string symbol
    property string help
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true
    readonly property bool hover: hoverHandler.hovered

    implicitWidth: 28
    implicitHeight: 28
    radius: 7
    color: hover ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.05) : "transparent"
    Symbol {
        anchors.centerIn: parent
        name: button.symbol
        size: 12
        color: button.hover ? Theme.ink : Theme.inkDim
    }
    HoverHandler { id: hoverHandler }
    ToolTipText { shown: hover && help !== ""; text: help; delay: 600 }
    TapHandler { onTapped: button.clicked() }
}
