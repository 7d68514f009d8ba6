import QtQuick
import QtQuick.Controls

// The scroll bar of every view that scrolls. Its handle is never shorter
// than a pointer can take, however long the list: on thousands of rows it
// stays `shortestHandle` long and still runs from the first row to the last.
// Attached to a Flickable or ListView it is laid out by that view; attached
// to a ScrollView it places itself along the view's edge.
// A list that builds only the rows on screen (ListView, GridView) guesses
// its length from the rows it has built, and the guess changes as rows of
// other heights come in: a handle let go at an end of the bar takes the
// list to that end itself, so one drag reaches the last row (or the first).
ScrollBar {
    id: bar
    readonly property real shortestHandle: 32
    readonly property real length: vertical ? height : width
    readonly property Item scrollView: parent instanceof ScrollView ? parent : null
    minimumSize: length > shortestHandle ? shortestHandle / length : 1

    readonly property Item builtAsItScrolls: parent && vertical && typeof parent.positionViewAtEnd === "function"
                                             && parent.orientation !== ListView.Horizontal ? parent : null
    // Where the pointer has taken the handle in this press: 1 to the end,
    // -1 to the start, 0 elsewhere. The list's guess moves the handle a
    // little as rows come in; a pointer leaving an end moves it further
    // than the handle is long.
    property int takenTo: 0
    onPositionChanged: {
        if (!pressed)
            return
        const slack = Math.max(size, minimumSize)
        if (position + size >= 0.9995)
            takenTo = 1
        else if (position <= 0.0005)
            takenTo = -1
        else if ((takenTo > 0 && position + size < 1 - slack) || (takenTo < 0 && position > slack))
            takenTo = 0
    }
    onPressedChanged: {
        if (!pressed && builtAsItScrolls && takenTo > 0)
            builtAsItScrolls.positionViewAtEnd()
        else if (!pressed && builtAsItScrolls && takenTo < 0)
            builtAsItScrolls.positionViewAtBeginning()
        takenTo = 0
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
