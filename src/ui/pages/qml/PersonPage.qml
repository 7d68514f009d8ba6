import QtQuick
import Pelko

// A person's page: header with the file buttons, facts, the ask box, About,
// the open loops both ways and every capture with the person by day, with a
// "With notes" filter. Made anew for every person (the filter starts off).
KitPage {
    id: page
    objectName: "personPage"
    property string slug
    PersonPageModel { id: person; slug: page.slug }
    readonly property alias model: person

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

    ScopedAsk { scope: person.scope; place: "person"; scrolls: page.scrolls; chips: person.chips }

    // About.
    KitSection { visible: person.about.length > 0; width: parent.width; title: "About" }
    Column {
        width: parent.width
        spacing: 6
        leftPadding: 4
        Repeater {
            model: person.about
            Row {
                width: parent.width - 4
                spacing: 9
                Text { id: bullet; text: "•"; color: Theme.inkFaint; font.pixelSize: 14 }
                Text { width: parent.width - bullet.width - 9; text: modelData; wrapMode: Text.Wrap; font.pixelSize: 14; color: Theme.ink; textFormat: Text.PlainText }
            }
        }
    }

    // Open loops.
    KitSection { width: parent.width; title: "Open loops" }
    Text {
        textFormat: Text.PlainText
        visible: person.loops.length === 0
        text: person.loopsEmpty
        font.pixelSize: 13
        color: Theme.inkFaint
    }
    Repeater {
        model: person.loops
        KitLoopRow { loop: modelData }
    }

    // Meetings.
    Row {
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
    Text {
        textFormat: Text.PlainText
        visible: person.meetingsEmpty !== ""
        topPadding: 10
        text: person.meetingsEmpty
        font.pixelSize: 13
        color: Theme.inkFaint
    }
    Repeater {
        model: person.groups
        Column {
            width: parent.width
            KitSection { width: parent.width; title: modelData.label }
            Repeater {
                model: modelData.rows
                // Rows are built a few per frame, so someone met often
                // never holds the window while the page opens.
                Loader {
                    id: rowLoader
                    required property var modelData
                    width: parent ? parent.width : 0
                    asynchronous: true
                    sourceComponent: KitCaptureRow { capture: rowLoader.modelData }
                }
            }
        }
    }

    AddVaultDialog {}
}
