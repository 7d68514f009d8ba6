import QtQuick
import Pelko

// Every person page of the memory, in the memory's order.
KitPage {
    id: page
    objectName: "peopleIndex"
    PeopleIndexModel { id: index }

    KitTitle { text: "People"; subtitle: index.subtitle; hasSubtitle: index.subtitle !== ""; bottomPadding: 18 }
    Text {
        visible: index.rows.length === 0
        width: parent.width
        wrapMode: Text.Wrap
        text: "People show up here after a meeting. Corvalint Bar's Librarian keeps a page for everyone you talk to."
        font.pixelSize: 13
        color: Theme.inkDim
    }
    Repeater {
        model: index.rows
        KitRow {
            objectName: "person-" + modelData.slug
            width: parent.width
            title: modelData.name
            subtitle: modelData.subtitle
            onClicked: PageActions.openPerson(modelData.slug)
            leading: KitAvatar { name: modelData.name; size: 30 }
            trailing: [
                KitTag { visible: modelData.loops !== ""; text: modelData.loops },
                Text { visible: modelData.lastSeen !== ""; text: modelData.lastSeen; font.pixelSize: 12; color: Theme.inkFaint }
            ]
        }
    }
}
