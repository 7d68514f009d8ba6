import QtQuick

// What a row of a RowList shows, made in a turn of the list's own
// (RowList.makeInTurn) rather than in the frame the row comes on screen: a
// list moved far (its scroll bar dragged, a page of rows coming at once, a
// group opened under the screen) makes every row of the screen it comes to
// in one frame, and rows of many items made together hold it. The row
// places it and takes its height from `rowHeight`.
// Until it is made it stands in: at the height the row with its `key` took
// when it was last made in the list, else the height the last row of its
// `kind` took, else `standIn`. A row at the list's end made at another
// height than it stood in at moves the end, and the list drops rows and
// makes them again: at its own height the second time, the row moves
// nothing.
// It is made when the list's turn comes, and at once when the user comes to
// it first: the pointer over it (what is clicked is the row made) or the
// keyboard (Tab reaching a row not made yet goes on into the row made).
// Made only while `ready`; made again when it is ready again.
Loader {
    id: holder
    // The RowList the row is in; found up the row's parents when not given.
    property Item rowList: null
    property string key
    property string kind
    property real standIn: 40
    property bool ready: true
    // The height it holds in the list until it is made (looked up as it is
    // completed and each time it goes back to standing in).
    property real standing: standIn
    function lookUp() {
        if (!rowList)
            return standIn
        const known = key.length > 0 ? rowList.madeHeights["key " + key] : undefined
        if (known !== undefined)
            return known
        const like = rowList.madeHeights["kind " + kind]
        return like !== undefined ? like : standIn
    }
    // Its own height counts once its layouts have sized it: a row read
    // before (its layouts size themselves only when the window next lays
    // items out) is lower for a moment, which moves the list's end, drops
    // the row and makes it again, over and over.
    property bool settled: false
    readonly property real rowHeight: settled && item ? height : standing

    active: false
    // Tab stops here only while it stands in (set, not bound: an item cannot
    // leave the Tab chain while it holds the keyboard).
    activeFocusOnTab: true

    function findList() {
        for (let up = parent; up; up = up.parent) {
            if (up.makeInTurn !== undefined)
                return up
        }
        return null
    }
    function remember() {
        if (settled && item && rowList && height > 0) {
            if (key.length > 0)
                rowList.madeHeights["key " + key] = height
            rowList.madeHeights["kind " + kind] = height
        }
    }
    function ask() {
        if (ready && !active && rowList)
            rowList.makeInTurn(holder)
    }
    // Made now, out of the list's turns.
    function makeNow() {
        if (active || !ready)
            return
        if (rowList)
            rowList.forget(holder)
        active = true
    }
    Component.onCompleted: {
        if (!rowList)
            rowList = findList()
        standing = lookUp()
        if (!ready)
            activeFocusOnTab = false
        ask()
    }
    Component.onDestruction: if (rowList) rowList.forget(holder)
    onReadyChanged: {
        if (ready) {
            activeFocusOnTab = true
            ask()
        } else {
            settled = false
            active = false
            standing = lookUp()
            if (!activeFocus)
                activeFocusOnTab = false
            if (rowList)
                rowList.forget(holder)
        }
    }
    onLoaded: {
        if (rowList && rowList.settle !== undefined)
            rowList.settle(holder)
        settled = true
        remember()
        if (!activeFocus)
            activeFocusOnTab = false
    }
    onHeightChanged: remember()
    function holds(item) {
        for (let up = item; up; up = up.parent) {
            if (up === holder)
                return true
        }
        return false
    }
    onActiveFocusChanged: {
        if (!activeFocus) {
            if (active)
                activeFocusOnTab = false
            return
        }
        if (!ready)
            return
        makeNow()
        const next = holder.nextItemInFocusChain(true)
        if (next && holds(next))
            next.forceActiveFocus(Qt.TabFocusReason)
    }
    // The place the row will take, which the pointer comes to.
    Item {
        visible: !holder.active
        width: holder.width
        height: holder.standing
        HoverHandler { onHoveredChanged: if (hovered) holder.makeNow() }
    }
}
