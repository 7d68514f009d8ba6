import QtQuick
import QtQuick.Controls
import Pelko

// The frame of a memory page whose list grows with the library: the column
// of KitPage (at most 660 wide, centred, 18 above and 60 below, on paper),
// but only the rows on screen are built, so a page of thousands of rows
// opens and changes at once. `above` is what comes above the rows; each
// delegate places itself with `columnX` and `columnWidth`; `scrolls` false
// holds the list still.
Rectangle {
    id: page
    property bool scrolls: true
    property alias rows: list.rows
    property alias delegate: list.delegate
    property Component above: null
    property Component below: null
    readonly property alias list: list
    readonly property real columnWidth: Math.min(660, width - 48)
    readonly property real columnX: (width - columnWidth) / 2
    color: Theme.paper

    RowList {
        id: list
        objectName: "rowList"
        anchors.fill: parent
        interactive: page.scrolls
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar { objectName: "pageScrollBar"; policy: page.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        header: Item {
            width: list.width
            height: topLoader.height + 18
            Loader {
                id: topLoader
                y: 18
                x: page.columnX
                width: page.columnWidth
                sourceComponent: page.above
            }
        }
        footer: Item {
            width: list.width
            height: bottomLoader.height + 60
            Loader {
                id: bottomLoader
                x: page.columnX
                width: page.columnWidth
                sourceComponent: page.below
            }
        }
    }
}
