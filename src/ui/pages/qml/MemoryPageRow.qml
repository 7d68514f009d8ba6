import QtQuick
import Pelko

// One row of a memory page drawn as a list (KitListPage), placed in the
// page's column: a section heading, a line of About, an empty note, an open
// loop or a capture; a row of another kind is drawn by `other`, which reads
// the row from `entry`.
Item {
    id: entry
    required property string key
    required property var row
    property real columnX: 0
    property real columnWidth: 0
    property Component other: null
    width: ListView.view ? ListView.view.width : 0
    height: holder.rowHeight
    Component.onCompleted: if (ListView.view) ListView.view.settle(this)
    // Made in a turn of the list's own: a page moved far makes a screenful.
    MadeInTurn {
        id: holder
        key: entry.key
        kind: entry.row.kind
        standIn: 48
        x: entry.columnX
        width: entry.columnWidth
        sourceComponent: ({ section: section, about: about, empty: empty, loop: loop,
                            capture: capture })[entry.row.kind] || entry.other
    }
    Component {
        id: section
        KitSection { title: entry.row.title }
    }
    Component {
        id: about
        Item {
            implicitHeight: line.implicitHeight + 6
            Row {
                id: line
                x: 4
                width: parent.width - 4
                spacing: 9
                Text { id: bullet; text: "•"; color: Theme.inkFaint; font.pixelSize: 14 }
                Text { width: parent.width - bullet.width - 9; text: entry.row.text; wrapMode: Text.Wrap; font.pixelSize: 14; color: Theme.ink; textFormat: Text.PlainText }
            }
        }
    }
    Component {
        id: empty
        Text {
            textFormat: Text.PlainText
            topPadding: entry.row.top || 0
            wrapMode: Text.Wrap
            text: entry.row.text
            font.pixelSize: 13
            color: Theme.inkFaint
        }
    }
    Component {
        id: loop
        KitLoopRow { loop: entry.row.loop }
    }
    Component {
        id: capture
        KitCaptureRow { capture: entry.row.capture }
    }
}
