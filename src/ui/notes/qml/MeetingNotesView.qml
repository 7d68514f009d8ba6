import QtQuick
import Pelko

// The meeting-notes window's page: the document of the capture its state
// names, a fresh one for every capture; bare paper without one. A document
// for no capture yet is kept made (`makeSpare()`, with the window when it is
// made ahead and after each show, at rest): the next capture takes it, so
// that the window's show does not make a document while a meeting starts.
Rectangle {
    id: root
    property MeetingNotesState notes
    readonly property string shownID: notes ? notes.captureID : ""
    color: Theme.paper

    // One row per document, by the capture it shows ("" for the spare).
    ListModel {
        id: pages
        ListElement { shows: "" }
    }

    function indexOf(id) {
        for (let i = 0; i < pages.count; ++i)
            if (pages.get(i).shows === id)
                return i
        return -1
    }

    // Another capture shown: the spare takes it, the previous one goes.
    function follow() {
        if (shownID !== "" && indexOf(shownID) < 0) {
            const spare = indexOf("")
            if (spare >= 0)
                pages.setProperty(spare, "shows", shownID)
            else
                pages.append({ shows: shownID })
        }
        for (let i = pages.count - 1; i >= 0; --i) {
            const id = pages.get(i).shows
            if (id !== "" && id !== shownID)
                pages.remove(i)
        }
    }
    onShownIDChanged: follow()
    Component.onCompleted: follow()

    // Makes a document for the next capture when there is none.
    function makeSpare() {
        if (indexOf("") < 0)
            pages.append({ shows: "" })
    }

    Repeater {
        model: pages
        delegate: NoteDocument {
            required property string shows
            captureID: shows
            objectName: shows !== "" ? "document" : "spareDocument"
            width: root.width
            height: root.height
            scrolls: true
            visible: shows !== "" && model.found
            tab: root.notes ? root.notes.tab : 0
            onTabPicked: t => root.notes.tab = t
        }
    }
}
