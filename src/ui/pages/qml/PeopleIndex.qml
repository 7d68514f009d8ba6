import QtQuick
import Pelko

// Every person page of the memory, in the memory's order. Only the rows on
// screen are built, each kept by its slug.
KitListPage {
    id: page
    objectName: "peopleIndex"
    PeopleIndexModel { id: index }

    rows: index.rows
    above: Column {
        KitTitle { text: "People"; subtitle: index.subtitle; hasSubtitle: index.subtitle !== ""; bottomPadding: 18 }
        Text {
            visible: index.rows.ready && index.rows.count === 0
            width: parent.width
            wrapMode: Text.Wrap
            text: "People show up here after a meeting. Corvalint Bar's Librarian keeps a page for everyone you talk to."
            font.pixelSize: 13
            color: Theme.inkDim
        }
    }
    delegate: Item {
        Component.onCompleted: ListView.view.settle(this)
        id: entry
        required property var row
        width: ListView.view.width
        height: holder.rowHeight
        // Made in a turn of the list's own: a page moved far makes a screenful.
        MadeInTurn {
            id: holder
            standIn: 52
            sourceComponent: KitRow {
                id: person
                objectName: "person-" + entry.row.slug
                x: page.columnX
                width: page.columnWidth
                title: entry.row.name
                subtitle: entry.row.subtitle
                onClicked: PageActions.openPerson(entry.row.slug)
                leading: KitAvatar { name: entry.row.name; size: 30 }
                trailing: [
                    KitTag { visible: entry.row.loops !== ""; text: entry.row.loops },
                    Text { visible: entry.row.lastSeen !== ""; text: entry.row.lastSeen; font.pixelSize: 12; color: Theme.inkFaint }
                ]
            }
        }
    }
}
