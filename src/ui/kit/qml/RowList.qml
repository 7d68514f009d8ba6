import QtQuick

// A list whose rows are made as they come on screen, each made whole in the
// frame it first shows. A row the list makes in pieces over several frames
// (ahead of the screen, or while the page holding the list is itself still
// being made a piece per frame) is dropped half-made when the list moves
// or its model changes under it, and the parts it was still making fail.
// So the list makes no row ahead of the screen, and takes its `rows` only
// once every asynchronous loader around it has finished, an event-loop turn
// later. Every list of the views is one of these.
ListView {
    id: list
    // What the rows are made from (the list's model, once it is built).
    property var rows: null
    property bool built: false
    // The loader around the list still making its item, while there is one.
    property Item waitingFor: null

    model: built ? rows : null
    cacheBuffer: 0

    function loaderMaking() {
        for (let up = list.parent; up; up = up.parent) {
            if (up.sourceComponent !== undefined && up.status === Loader.Loading)
                return up
        }
        return null
    }
    // The innermost item of the header or footer holding the keyboard in
    // the list, if any.
    function focusedIn(item) {
        if (!item)
            return null
        for (let i = 0; i < item.children.length; ++i) {
            const inner = focusedIn(item.children[i])
            if (inner)
                return inner
        }
        return item.focus ? item : null
    }
    function build() {
        if (built)
            return
        waitingFor = loaderMaking()
        if (waitingFor)
            return
        // A list given its model makes its first row current, and that row
        // takes the keyboard from a field above the rows: the field keeps it,
        // and no row is current.
        const held = focusedIn(headerItem) || focusedIn(footerItem)
        built = true
        currentIndex = -1
        if (held)
            held.forceActiveFocus()
    }
    Connections {
        target: list.waitingFor
        function onStatusChanged() { Qt.callLater(list.build) }
    }
    Component.onCompleted: Qt.callLater(list.build)
}
