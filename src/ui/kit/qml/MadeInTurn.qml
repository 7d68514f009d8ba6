import QtQuick

// What a row of a RowList shows, made in a turn of the list's own
// (RowList.makeInTurn) rather than as the row is: a list moved far (its
// scroll bar dragged, a page of rows coming at once) makes every row of the
// screen it comes to in one frame. Until it is made it stands `rowHeight`
// tall: as tall as the last one of its `kind` made in that list, else
// `standIn`. The row places it and takes its height from `rowHeight`.
// It is made when the list's turn comes, and at once when the user comes to
// it first: the pointer over it (what is clicked is the row made) or the
// keyboard (Tab reaching a row not made yet goes on into the row made);
// and only once `ready`.
Loader {
    id: holder
    property string kind
    property real standIn: 0
    property bool ready: true
    readonly property real rowHeight: item ? height : standIn
    // The list making it, found as the row is completed.
    property Item rowList: null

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
    function hand() {
        if (ready && !active && rowList)
            rowList.makeInTurn(holder)
    }
    // Made now, out of the list's turns.
    function makeNow() {
        if (active || !ready)
            return
        if (rowList) {
            rowList.forget(holder)
            rowList.makeOne(holder)
        } else {
            active = true
        }
    }
    Component.onCompleted: {
        rowList = findList()
        if (rowList && rowList.madeHeights[kind] !== undefined)
            standIn = rowList.madeHeights[kind]
        hand()
    }
    Component.onDestruction: if (rowList) rowList.forget(holder)
    onReadyChanged: hand()
    // The height it settled at stands in for the next one of its kind.
    onHeightChanged: if (item && rowList) rowList.madeHeights[kind] = height
    onLoaded: if (!activeFocus) activeFocusOnTab = false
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
        height: holder.standIn
        HoverHandler { onHoveredChanged: if (hovered) holder.makeNow() }
    }
}
