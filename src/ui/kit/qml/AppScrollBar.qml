import QtQuick
import QtQuick.Controls

// The scroll bar of every view that scrolls. Its handle is never shorter
// than a pointer can take, however long the list: on thousands of rows it
// stays `shortestHandle` long and still runs from the first row to the last.
// Attached to a Flickable or ListView it is laid out by that view; attached
// to a ScrollView it places itself along the view's edge.
ScrollBar {
    id: bar
    readonly property real shortestHandle: 32
    readonly property real length: vertical ? height : width
    readonly property Item scrollView: parent instanceof ScrollView ? parent : null
    minimumSize: length > shortestHandle ? shortestHandle / length : 1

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
