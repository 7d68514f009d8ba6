import QtQuick
import Pelko

// A list whose rows are made as they come on screen, each made whole in the
// frame it first shows. A row the list makes in pieces over several frames
// (ahead of the screen, or while the page holding the list is itself still
// being made a piece per frame) is dropped half-made when the list moves
// or its model changes under it, and the parts it was still making fail.
// So the list makes no row ahead of the screen, and takes its `rows` only
// once every asynchronous loader around it has finished, an event-loop turn
// later. Every list of the views is one of these.
//
// The list has no current row, and its rows never take the keyboard: a list
// handed a model makes its first row current and gives that row the focus
// at once, which takes the keyboard from a field of the list (a name field
// in its header, a field in a row) and so ends what the user was typing in
// it. Rows given after the field took the keyboard (the page comes a turn
// before its rows) must leave it there.
ListView {
    id: list
    // What the rows are made from (the list's model, once it is built).
    property var rows: null
    property bool built: false
    // The loader around the list still making its item, while there is one.
    property Item waitingFor: null

    cacheBuffer: 0
    currentIndex: -1
    // Up and Down go on to the next control as anywhere in a window (the
    // window's key handling), not to a current row: the list would take
    // the keys from a control of its header or rows, make a row current
    // and give the keyboard to that bare row, which no key then leaves.
    keyNavigationEnabled: false

    // With `keepsTop`, a list at its top stays there as what comes above its
    // rows fills in (a header made a piece per frame after the page shows):
    // the list would keep its first row in place and push the header up out
    // of view.
    property bool keepsTop: false
    property bool atTop: true
    onContentYChanged: atTop = contentY <= originY + 1
    onOriginYChanged: if (keepsTop && atTop) positionViewAtBeginning()

    function loaderMaking() {
        for (let up = list.parent; up; up = up.parent) {
            if (up.sourceComponent !== undefined && up.status === Loader.Loading)
                return up
        }
        return null
    }
    // Whether an item of the header or footer has the focus (it holds the
    // keyboard, or will once the window has it).
    function holdsFocus(item) {
        if (!item)
            return false
        for (let i = 0; i < item.children.length; ++i) {
            if (holdsFocus(item.children[i]))
                return true
        }
        return item.focus
    }
    // Gives a row made just now its height at once. Layouts and positioners
    // in a row size themselves only when the window next lays items out, so
    // a row reads as empty when the list places it, and a list moved far
    // (its scroll bar dragged) makes rows until these empty ones fill the
    // screen: hundreds, dropped again a moment later. Settling each item
    // inside out, before the list reads the row's height, avoids that: each row
    // calls it as it is completed (`ListView.view.settle(this)`).
    function settle(item) {
        for (let i = 0; i < item.children.length; ++i)
            settle(item.children[i])
        item.ensurePolished()
    }
    // Rows too costly to make a screenful of in one frame (a list moved far
    // makes every row of the screen it comes to) are made a few per turn of
    // the event loop, each whole within its turn, in the order they came:
    // such a row is a Loader made inactive, with the height of its kind, that
    // hands itself to makeInTurn as it is completed and to forget as it goes.
    // A turn makes rows until a quarter of a frame is spent, and one at least.
    // (MadeInTurn is such a loader; it settles itself as it is loaded.) The
    // turns come from NextTurn: a Timer of no interval made the next piece
    // within the same go, so a page of rows held the window until all were made.
    property var waiting: []
    // The heights rows made in turns took, by their key and by their kind,
    // which a row not made yet stands in with (MadeInTurn).
    property var madeHeights: ({})
    function makeInTurn(loader) {
        if (waiting.indexOf(loader) < 0)
            waiting.push(loader)
        maker.restart()
    }
    function forget(loader) {
        const at = waiting.indexOf(loader)
        if (at >= 0)
            waiting.splice(at, 1)
    }
    // Makes a row handed in now, whole (it takes its height as it loads).
    function makeOne(loader) {
        loader.active = true
    }
    function makeSome() {
        const from = Date.now()
        while (waiting.length > 0) {
            makeOne(waiting.shift())
            if (Date.now() - from >= 4)
                break
        }
        if (waiting.length > 0)
            maker.restart()
    }
    NextTurn {
        id: maker
        onTurn: list.makeSome()
    }
    // While something of the list holds the keyboard, the model is handed
    // over with no delegate: the row made current is then no item, and
    // nothing takes the focus. (Otherwise the rows are made once, not again
    // as the delegate comes back.)
    function take() {
        if (!activeFocus && !holdsFocus(headerItem) && !holdsFocus(footerItem)) {
            model = rows
            currentIndex = -1
            return
        }
        const rowDelegate = delegate
        delegate = null
        model = rows
        currentIndex = -1
        delegate = rowDelegate
    }
    function build() {
        if (built)
            return
        waitingFor = loaderMaking()
        if (waitingFor)
            return
        take()
        built = true
    }
    // The keyboard goes through what the list holds in the order it shows:
    // the header, the rows, the footer (a row made later, above rows made
    // before it, is put in its place).
    ItemsInOrder { target: list.contentItem }
    // A binding giving the same model again leaves the rows as they are.
    onRowsChanged: if (built && model !== rows) take()
    // A turn later; a timer of the list's own goes with it, where a call
    // queued for later would still come to a list gone meanwhile.
    NextTurn {
        id: later
        onTurn: list.build()
    }
    Connections {
        target: list.waitingFor
        function onStatusChanged() { later.restart() }
    }
    Component.onCompleted: later.restart()
}
