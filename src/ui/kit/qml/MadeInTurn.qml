import QtQuick

// What a row of a RowList shows, made in a turn of the list's own
// (RowList.makeInTurn) rather than as the row is: a list moved far (its
// scroll bar dragged, a page of rows coming at once) makes every row of the
// screen it comes to in one frame. Until it is made it stands `rowHeight`
// tall: as tall as the last one of its `kind` made in that list, else
// `standIn`. The row places it and takes its height from `rowHeight`.
// It is made when the list's turn comes, at once when it takes the keyboard
// (Tab reaching a row not made yet goes on into the row made), and only
// once `ready`.
Loader {
    id: holder
    property string kind
    property real standIn: 0
    property bool ready: true
    readonly property real rowHeight: item ? height : standIn
    // The list making it, found as the row is completed.
    property Item rowList: null

    active: false
    activeFocusOnTab: !active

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
    Component.onCompleted: {
        rowList = findList()
        if (rowList && rowList.madeHeights[kind] !== undefined)
            standIn = rowList.madeHeights[kind]
        hand()
    }
    Component.onDestruction: if (rowList) rowList.forget(holder)
    onReadyChanged: hand()
    onLoaded: if (rowList) rowList.madeHeights[kind] = height
    onActiveFocusChanged: {
        if (!activeFocus || !ready)
            return
        if (!active) {
            if (rowList)
                rowList.forget(holder)
            active = true
        }
        const next = holder.nextItemInFocusChain(true)
        if (next && holder.isAncestorOf(next))
            next.forceActiveFocus(Qt.TabFocusReason)
    }
}
