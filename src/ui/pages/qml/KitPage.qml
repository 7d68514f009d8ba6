import QtQuick
import Pelko

// The frame of a memory page: a column at most 660 wide, centred, padded
// 24 at the sides, 18 on top and 60 below, on paper.
Rectangle {
    id: page
    property bool scrolls: true
    default property alias content: column.data
    color: Theme.paper
    implicitHeight: scrolls ? 0 : scrolling.contentHeight
    Scrolling {
        id: scrolling
        anchors.fill: parent
        enabled: page.scrolls
        Item {
            width: page.width
            height: column.implicitHeight + 78
            Column {
                id: column
                y: 18
                width: Math.min(660, page.width - 48)
                x: (page.width - width) / 2
                spacing: 0
            }
        }
    }
}
