import QtQuick
import Pelko

// The meeting-notes window's page: the document of the capture its state
// names, built afresh for every capture; bare paper without one.
Rectangle {
    id: root
    property MeetingNotesState notes
    color: Theme.paper

    Repeater {
        // One document per capture id, so a new capture gets a new page.
        model: root.notes && root.notes.captureID !== "" ? [root.notes.captureID] : []
        delegate: NoteDocument {
            required property string modelData
            objectName: "document"
            width: root.width
            height: root.height
            captureID: modelData
            tab: root.notes.tab
            scrolls: true
            visible: model.found
            onTabPicked: t => root.notes.tab = t
        }
    }
}
