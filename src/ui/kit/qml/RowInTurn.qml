import QtQuick

// What a row of a RowList shows, made in a turn of the list's own
// (RowList.makeInTurn) rather than in the frame the row comes on screen: a
// drag of the scroll bar, or a list growing under the screen (a group
// opened at the end of a page), brings a screenful of rows at once, and
// rows of many items (a promise, a turn of a conversation) made together
// hold the frame. Until it is made it stands `standIn` high: the height the
// row with its `key` took when it was last made in the list, else the
// height the last row of its `kind` took, else `standInHeight`. A row at
// the list's end made at another height than it stood in at moves the end,
// and the list drops rows and makes them again: at its own height the
// second time, the row moves nothing. Made only while `ready`; made again
// when it is ready again.
Loader {
    id: made
    // The RowList the row is in (a row placed inside the list's delegate
    // has no ListView.view of its own).
    property Item list: null
    property string key
    property string kind
    property real standInHeight: 40
    property bool ready: true
    // The height the row holds in the list: its own once made.
    readonly property real standIn: {
        if (!list)
            return standInHeight
        const known = list.madeHeights["key " + key]
        if (known !== undefined)
            return known
        const like = list.madeHeights["kind " + kind]
        return like !== undefined ? like : standInHeight
    }
    // Its own height counts once its layouts have sized it: a row read
    // before (its layouts size themselves only when the window next lays
    // items out) is lower for a moment, which moves the list's end, drops
    // the row and makes it again, over and over.
    property bool settled: false
    readonly property real rowHeight: settled && item ? height : standIn

    active: false
    function remember() {
        if (settled && item && list && height > 0) {
            list.madeHeights["key " + key] = height
            list.madeHeights["kind " + kind] = height
        }
    }
    onLoaded: {
        if (list)
            list.settle(made)
        settled = true
        remember()
    }
    onHeightChanged: remember()
    function ask() {
        if (ready && !active && list)
            list.makeInTurn(made)
    }
    onReadyChanged: {
        if (ready) {
            ask()
        } else {
            settled = false
            active = false
            if (list)
                list.forget(made)
        }
    }
    Component.onCompleted: ask()
    Component.onDestruction: if (list) list.forget(made)
}
