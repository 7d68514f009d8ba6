import QtQuick
import Pelko

// A full-width row button that draws its own hover highlight.
Item {
    id: row
    default property alias content: holder.data
    property string help
    readonly property bool hover: area.containsMouse
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true
    implicitHeight: holder.childrenRect.height + 16
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: row.hover ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.05) : "transparent"
    }
    Item {
        id: holder
        x: 10; y: 8
        width: row.width - 20
        height: childrenRect.height
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
    ToolTipText { shown: area.containsMouse; text: row.help }
}
