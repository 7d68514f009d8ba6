import QtQuick
import QtQuick.Controls
import Pelko

// The Library window. Its pages arrive with the Library view; until then it
// shows the chrome band and, while the selection is the Ask item, the Ask page. While a run is open
// (RunDetails.openRun) its detail sheet shows over the window.
Rectangle {
    id: window
    color: "white"
    Rectangle {
        id: band
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        color: "white"
    }
    // The Ask page, while the selection is the Ask item.
    Loader {
        objectName: "askPage"
        anchors { left: parent.left; right: parent.right; top: band.bottom; bottom: parent.bottom }
        active: AskViews.pageShown
        sourceComponent: AskView {}
    }
    Text {
        visible: !AskViews.pageShown
        anchors.centerIn: parent
        text: "Corvalint Bar Library"
        color: Qt.rgba(0.42, 0.43, 0.45, 1)
        font.pixelSize: 15
    }

    Popup {
        id: runSheet
        objectName: "runDetailSheet"
        parent: Overlay.overlay
        modal: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        visible: RunDetails.openRun !== ""
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.max(0, Math.round((parent.height - height) / 3)) : 0
        background: Rectangle {
            radius: 12
            color: Theme.paper
        }
        contentItem: Loader {
            active: RunDetails.openRun !== ""
            sourceComponent: ActionRunDetail {
                runID: RunDetails.openRun
                onClosed: RunDetails.close()
            }
        }
    }
}
