import QtQuick
import Pelko

// A person's page: header with the file buttons, facts, the ask box, About,
// the open loops both ways and every capture with the person by day, with a
// "With notes" filter. Made anew for every person (the filter starts off).
KitListPage {
    id: page
    objectName: "personPage"
    property string slug
    PersonPageModel { id: person; slug: page.slug }
    readonly property alias model: person

    rows: person.rows
    above: Column {
        // Header.
        Item {
            width: parent.width
            height: 46 + 18
            KitAvatar { id: avatar; y: 14; name: person.name; size: 46 }
            Text {
                objectName: "personName"
                anchors.left: avatar.right
                anchors.leftMargin: 14
                anchors.verticalCenter: avatar.verticalCenter
                text: person.name
                font.pixelSize: 30
                font.weight: Font.Medium
                font.family: "serif"
                color: Theme.ink
                textFormat: Text.PlainText
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: avatar.verticalCenter
                spacing: 6
                KitPillButton {
                    objectName: "editButton"
                    text: "Edit"
                    help: "Open " + MemoryPages.fileName(person.filePath)
                    onClicked: MemoryPages.editFile(person.filePath)
                }
                KitPillButton {
                    visible: MemoryPages.obsidianInstalled()
                    text: "Open in Obsidian"
                    onClicked: MemoryPages.openInObsidian(person.filePath)
                }
            }
        }

        // Facts.
        Column {
            objectName: "personFacts"
            spacing: 6
            topPadding: 12
            bottomPadding: 18
            MemoryMetaLine { visible: person.email !== ""; symbol: "envelope"; text: person.email }
            MemoryMetaLine {
                visible: person.companyName !== "" || person.roleText !== ""
                symbol: "building.2"
                text: person.companyName !== "" ? "" : person.roleText
                InlineLink {
                    objectName: "companyLink"
                    visible: person.companyName !== ""
                    title: person.companyName
                    font.pixelSize: 13
                    onClicked: PageActions.openCompany(person.companyDomain)
                    HoverHandler { id: companyHover }
                    ToolTipText { text: "Open " + person.companyName; shown: companyHover.hovered }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: person.companyName !== ""
                    text: person.roleText
                    font.pixelSize: 13
                    color: Theme.inkDim
                }
            }
            MemoryMetaLine { objectName: "meetingsLine"; symbol: "calendar"; text: person.meetingsLine }
        }

        ScopedAsk { width: parent.width; scope: person.scope; place: "person"; scrolls: page.scrolls; chips: person.chips }
    }

    // About, the open loops both ways and the meetings by day: one row
    // each, the filter between the loops and the meetings.
    delegate: MemoryPageRow {
        columnX: page.columnX
        columnWidth: page.columnWidth
        other: Row {
            objectName: "meetingsFilter"
            spacing: 6
            topPadding: 24
            bottomPadding: 4
            KitPillButton {
                objectName: "allMeetings"
                text: "All meetings"
                kind: person.withNotes ? 1 : 2
                onClicked: person.withNotes = false
            }
            KitPillButton {
                objectName: "withNotes"
                text: "With notes"
                kind: person.withNotes ? 2 : 1
                onClicked: person.withNotes = true
            }
        }
    }

    AddVaultDialog {}
}
