import QtQuick
import QtQuick.Controls
import Pelko

// The frame of a memory page: paper ground, a column at most 660 wide padded
// 24 at the sides, 18 on top and 60 below, centred; it scrolls by itself
// when `scrolls`. Children go into the column.
Rectangle {
    id: frame
    property bool scrolls: true
    default property alias content: column.data
    readonly property alias column: column
    color: Theme.paper
    implicitWidth: 720
    implicitHeight: scrolls ? 600 : column.implicitHeight + 78

    Flickable {
        id: flick
        anchors.fill: parent
        interactive: frame.scrolls
        contentWidth: width
        contentHeight: column.implicitHeight + 78
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { visible: frame.scrolls; policy: ScrollBar.AsNeeded }

        Column {
            id: column
            y: 18
            width: Math.min(660, flick.width - 48)
            x: (flick.width - width) / 2
            spacing: 0
        }
    }
}
