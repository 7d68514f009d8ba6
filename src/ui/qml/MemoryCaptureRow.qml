import QtQuick
import Pelko

// One capture on a person's or company's page: an avatar for a meeting or a
// tile for other kinds, title and second line, "Notes ready" and its date.
// `capture` is a row of the page model. A click opens the capture.
MemoryRow {
    id: row
    property var capture: ({})
    title: capture.title || ""
    subtitle: capture.subtitle || ""
    clickable: true
    onClicked: MemoryPages.openCapture(capture.id)

    MemoryAvatar {
        visible: !!row.capture.meeting
        name: row.capture.avatar || ""
        size: 30
        rounded: true
    }
    Rectangle {
        visible: !row.capture.meeting
        width: 30
        height: 30
        radius: 8
        color: Theme.paper
        border.width: 1
        border.color: Theme.inkLine
        Symbol { anchors.centerIn: parent; name: row.capture.symbol || ""; size: 13; color: Theme.inkDim }
    }

    trailing: [
        MemoryTag { visible: !!row.capture.notesReady; text: "Notes ready"; tone: "ok" },
        Text {
            text: row.capture.date || ""
            font.pixelSize: 12
            color: Theme.inkFaint
        }
    ]
}
