import QtQuick
import QtQuick.Controls
import Pelko

// One engine chip: the slash tile and the engine's name in a capsule. With an
// `action` (a function) it is a button that tracks the pointer and shows
// `help` as its tooltip; without one it is only a label.
Rectangle {
    id: chip
    activeFocusOnTab: true
    property string name
    property string help
    property var action: null

    readonly property bool clickable: typeof action === "function"
    readonly property bool hover: clickable && hoverHandler.hovered

    implicitWidth: row.implicitWidth + 8 + 12
    implicitHeight: 32
    radius: height / 2
    color: hover ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.035) : Theme.paper
    border.width: 1
    border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.09)

    Row {
        id: row
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7
        SlashGlyph {
            anchors.verticalCenter: parent.verticalCenter
            size: 16
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: chip.name
            color: Theme.ink
            font.pixelSize: 13  // 12.5: pixel sizes are whole
            font.weight: Font.Medium
            maximumLineCount: 1
        }
    }
    HoverHandler {
        id: hoverHandler
        enabled: chip.clickable
    }
    TapHandler {
        enabled: chip.clickable
        onTapped: chip.action()
    }
    ToolTipText { shown: chip.hover && chip.help !== ""; text: chip.help; delay: 600 }
}
