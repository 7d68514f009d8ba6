import QtQuick
import Pelko

// A chip of the memory pages: its content with no background, in the dim
// ink, in the full ink while the pointer is over it or it is pressed. The
// content reads `tint` for its colour; the whole rectangle takes clicks.
Item {
    id: chip
    default property alias content: row.data
    property alias spacing: row.spacing
    property string help
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true
    readonly property bool hover: area.containsMouse
    readonly property color tint: area.containsMouse || area.pressed ? Theme.ink : Theme.inkDim
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Row {
        id: row
        spacing: 6
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }
    ToolTipText { shown: area.containsMouse; text: chip.help }
}
