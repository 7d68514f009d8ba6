import QtQuick
import Pelko

// One capture on a person's or company's page: a tinted avatar for a meeting
// or a tile for other kinds, title and second line, "Notes ready" and its
// date. `capture` is a row of the page model; a click opens the capture.
KitRow {
    id: row
    property var capture: ({})
    objectName: "capture-" + (capture.id || "")
    width: parent ? parent.width : implicitWidth
    title: capture.title || ""
    subtitle: capture.subtitle || ""
    onClicked: PageActions.openCapture(capture.id)

    leading: Item {
        width: 30
        height: 30
        KitAvatar { visible: !!row.capture.meeting; name: row.capture.avatar || ""; size: 30; rounded: true }
        Rectangle {
            visible: !row.capture.meeting
            anchors.fill: parent
            radius: 8
            color: Theme.paper
            border.width: 1
            border.color: Theme.inkLine
            Symbol { anchors.centerIn: parent; name: row.capture.symbol || ""; size: 13; color: Theme.inkDim }
        }
    }
    trailing: [
        KitTag { visible: !!row.capture.notesReady; text: "Notes ready"; tone: 1 },
        Text { text: row.capture.date || ""; font.pixelSize: 12; color: Theme.inkFaint }
    ]
}
