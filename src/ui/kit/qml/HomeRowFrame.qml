import QtQuick
import Pelko

// The row look of the Today kit: 9 above and below, a hover highlight that
// reaches 8 points past the column on both sides, content aligned with it.
// The keyboard focus on a control of the row counts as the pointer over it,
// so that the buttons a row shows on hover are reached with Tab too.
Item {
    id: frame
    default property alias content: holder.data
    readonly property bool hover: hoverHandler.hovered || keyed
    readonly property bool keyed: {
        for (let up = Window.activeFocusItem; up; up = up.parent) {
            if (up === frame)
                return true
        }
        return false
    }
    property bool highlight: true
    implicitHeight: holder.childrenRect.height + 18
    Rectangle {
        x: -8
        width: frame.width + 16
        height: frame.height
        radius: 9
        color: frame.hover && frame.highlight ? Qt.rgba(0, 0, 0, 0.045) : "transparent"
    }
    Item {
        id: holder
        y: 9
        width: frame.width
        height: childrenRect.height
    }
    HoverHandler { id: hoverHandler }
}
