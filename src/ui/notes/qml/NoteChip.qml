import QtQuick
import Pelko

// A capsule stating one fact of a meeting. With `actionable` it is a button
// (clicked) that darkens under the pointer and shows `help`; without, it never
// changes.
Rectangle {
    id: chip
    property string symbol
    property string icon        // an app icon token; drawn instead of the symbol
    property string text
    property bool large: false
    property string help
    property bool actionable: false
    readonly property bool hover: actionable && area.containsMouse
    signal clicked()
    // Tab reaches it when it can be pressed; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: chip.actionable

    implicitWidth: row.implicitWidth + 2 * (large ? 9 : 8)
    implicitHeight: large ? 24 : 22
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: hover ? Qt.rgba(0, 0, 0, 0.04) : "transparent"
    border.width: 1
    border.color: Theme.inkLine

    Row {
        id: row
        anchors.centerIn: parent
        spacing: chip.large ? 6 : 5
        AppIcon {
            visible: chip.icon !== ""
            source: chip.icon
            size: chip.large ? 14 : 13
            anchors.verticalCenter: parent.verticalCenter
        }
        Symbol {
            visible: chip.icon === "" && chip.symbol !== "" && url !== ""
            name: chip.icon === "" ? chip.symbol : ""
            size: chip.large ? 10.5 : 10
            color: label.color
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: label
            text: chip.text
            textFormat: Text.PlainText
            font.pixelSize: chip.large ? 12 : 11
            color: chip.hover ? Theme.ink : Theme.inkDim
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: chip.actionable
        hoverEnabled: true
        cursorShape: chip.actionable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: chip.clicked()
    }
    ToolTipText { shown: chip.actionable && chip.help !== "" && area.containsMouse; text: chip.help }
}
