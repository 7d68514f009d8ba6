import QtQuick
import QtQuick.Controls

// The scroll bar of every view that scrolls. Its handle is never shorter
// than a pointer can take, however long the list: on thousands of rows it
// stays `shortestHandle` long and still runs from the first row to the last.
// Attached to a Flickable or ListView it is laid out by that view; attached
// to a ScrollView it places itself along the view's edge.
//
// A list that builds only the rows on screen (ListView, GridView) guesses
// its length from the rows it has built, and rows take their height only
// once built, some a frame later: the end a drag reached moves on as they
// come in. So a handle let go at an end of the bar holds the list at that
// end until the list is moved some other way or its rows change, taking it
// back to the end each time the list's extent changes.
ScrollBar {
    id: bar
    readonly property real shortestHandle: 32
    readonly property real length: vertical ? height : width
    readonly property Item scrollView: parent instanceof ScrollView ? parent : null
    minimumSize: length > shortestHandle ? shortestHandle / length : 1

    // The list the bar scrolls when it is one built as it scrolls, along
    // the bar.
    readonly property Item builtAsItScrolls: parent && typeof parent.positionViewAtEnd === "function"
                                             && (parent.orientation === ListView.Horizontal) === horizontal ? parent : null
    // The end of the bar the handle was taken to: 1 the end, -1 the start,
    // 0 elsewhere. Only the user's own moves of the handle take it to an end
    // or away: the bar moves the list to where the pointer put the handle,
    // and a position the list hands back is where the list already is. The
    // list hands one back each time its guess of its length changes, and
    // after a far move (a quick drag comes as one move past the end) it can
    // be far from the end while the pointer still holds the handle there.
    // Even a move of the user's moves the handle a little as rows come in;
    // a pointer leaving an end moves it further than the handle is long.
    property int heldAt: 0
    property bool holding: false
    function listAt() {
        const view = builtAsItScrolls
        return !view ? -1 : vertical ? view.visibleArea.yPosition : view.visibleArea.xPosition
    }
    onPositionChanged: {
        if (!pressed || Math.abs(position - listAt()) < 1e-9)
            return
        const slack = Math.max(size, minimumSize)
        if (position + size >= 0.9995)
            heldAt = 1
        else if (position <= 0.0005)
            heldAt = -1
        else if ((heldAt > 0 && position + size < 1 - slack) || (heldAt < 0 && position > slack))
            heldAt = 0
    }
    onPressedChanged: {
        if (pressed)
            heldAt = 0
        else
            hold()
    }
    function atHeldEnd() {
        const view = builtAsItScrolls
        return heldAt > 0 ? (vertical ? view.atYEnd : view.atXEnd) : (vertical ? view.atYBeginning : view.atXBeginning)
    }
    function hold() {
        const view = builtAsItScrolls
        if (!view || heldAt === 0 || pressed || atHeldEnd())
            return
        holding = true
        if (heldAt > 0)
            view.positionViewAtEnd()
        else
            view.positionViewAtBeginning()
        holding = false
    }
    Connections {
        target: bar.heldAt !== 0 ? bar.builtAsItScrolls : null
        // The view's extent changed under a held end: back to it once the
        // change is through.
        function onContentHeightChanged() { if (bar.vertical) Qt.callLater(bar.hold) }
        function onOriginYChanged() { if (bar.vertical) Qt.callLater(bar.hold) }
        function onHeightChanged() { if (bar.vertical) Qt.callLater(bar.hold) }
        function onContentWidthChanged() { if (bar.horizontal) Qt.callLater(bar.hold) }
        function onOriginXChanged() { if (bar.horizontal) Qt.callLater(bar.hold) }
        function onWidthChanged() { if (bar.horizontal) Qt.callLater(bar.hold) }
        // Moved some other way (the wheel, a flick, the keyboard): let go.
        function onMovementStarted() { bar.heldAt = 0 }
        // Rows put in or taken out (a section opened under the rows shown,
        // more of a list asked for, a row ticked away): the end held was the
        // end of the rows there were, and the list stays on the rows it
        // shows. Followed to the new end, it would jump past what the user
        // just opened and make a far screen of rows in one frame.
        function onCountChanged() { if (!bar.pressed) bar.heldAt = 0 }
        function onContentYChanged() { if (bar.vertical) bar.letGoUnlessHeld() }
        function onContentXChanged() { if (bar.horizontal) bar.letGoUnlessHeld() }
    }
    function letGoUnlessHeld() {
        if (!pressed && !holding && !atHeldEnd())
            heldAt = 0
    }

    Binding {
        when: bar.scrollView !== null
        target: bar; property: "x"
        value: !bar.scrollView ? 0 : bar.vertical ? (bar.scrollView.mirrored ? 0 : bar.scrollView.width - bar.width)
                                                  : bar.scrollView.leftPadding
    }
    Binding {
        when: bar.scrollView !== null
        target: bar; property: "y"
        value: !bar.scrollView ? 0 : bar.vertical ? bar.scrollView.topPadding : bar.scrollView.height - bar.height
    }
    Binding {
        when: bar.scrollView !== null && bar.vertical
        target: bar; property: "height"
        value: bar.scrollView ? bar.scrollView.availableHeight : 0
    }
    Binding {
        when: bar.scrollView !== null && bar.horizontal
        target: bar; property: "width"
        value: bar.scrollView ? bar.scrollView.availableWidth : 0
    }

    contentItem: Rectangle {
        objectName: "scrollHandle"
        implicitWidth: bar.interactive ? 6 : 2
        implicitHeight: bar.interactive ? 6 : 2
        radius: Math.min(width, height) / 2
        color: bar.pressed ? bar.palette.dark : bar.palette.mid
        opacity: 0
        states: State {
            name: "active"
            when: bar.policy === ScrollBar.AlwaysOn || (bar.active && bar.size < 1.0)
            PropertyChanges { target: bar.contentItem; opacity: 0.75 }
        }
        transitions: Transition {
            from: "active"
            SequentialAnimation {
                PauseAnimation { duration: 450 }
                NumberAnimation { target: bar.contentItem; duration: 200; property: "opacity"; to: 0.0 }
            }
        }
    }
}
