import QtQuick
import Pelko

// The Ideas page: every content idea, newest first; "Make content" runs the
// content engine on the idea's source capture, focused on the idea. Only the
// rows on screen are built, each kept by its idea.
KitListPage {
    id: page
    objectName: "ideasView"
    IdeasPageModel { id: ideas }
    readonly property alias model: ideas

    rows: ideas.rows
    above: Column {
        MemoryPageHeader {
            title: "Ideas"
            subtitle: "Content ideas Corvalint Bar found in your conversations."
            file: ideas.filePath
        }
        MemoryEmpty {
            visible: ideas.rows.ready && ideas.rows.count === 0
            text: "Ideas appear here when a meeting or note holds a sharp opinion, a story, or a surprising number."
        }
        Item { width: 1; height: 14 }
    }
    delegate: Item {
        Component.onCompleted: ListView.view.settle(this)
        id: entry
        required property string key
        required property var row
        width: ListView.view.width
        height: holder.rowHeight
        // Made in a turn of the list's own: a page moved far makes a screenful.
        MadeInTurn {
            id: holder
            key: entry.key
            standIn: 80
            sourceComponent: Item {
                id: ideaRow
                objectName: "idea-" + entry.row.id
                x: page.columnX
                width: page.columnWidth
                height: ideaContent.implicitHeight + 28
                HoverHandler { id: rowHover }
                Row {
                    id: ideaContent
                    y: 14
                    width: parent.width
                    spacing: 12
                    HomeRowIcon { symbol: "lightbulb" }
                    Column {
                        width: parent.width - 42 - make.width - 12
                        spacing: 4
                        Text { width: parent.width; text: entry.row.hook; wrapMode: Text.Wrap; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.ink; textFormat: Text.PlainText }
                        Text { visible: entry.row.angle !== ""; width: parent.width; text: entry.row.angle; wrapMode: Text.Wrap; font.pixelSize: 13; color: Theme.inkDim; textFormat: Text.PlainText }
                        Row {
                            spacing: 4
                            topPadding: 2
                            Text {
                                textFormat: Text.PlainText
                                activeFocusOnTab: true
                                visible: entry.row.source !== ""
                                text: entry.row.source
                                font.pixelSize: 12
                                color: Theme.inkFaint
                                opacity: entry.row.captureID !== "" ? 1 : 0.6
                                TapHandler {
                                    enabled: entry.row.captureID !== ""
                                    onTapped: PageActions.openCapture(entry.row.captureID)
                                }
                            }
                            Text { visible: entry.row.separator; text: "·"; font.pixelSize: 12; color: Theme.inkFaint }
                            Text { textFormat: Text.PlainText; visible: entry.row.day !== ""; text: entry.row.day; font.pixelSize: 12; color: Theme.inkFaint }
                        }
                    }
                    KitPillButton {
                        id: make
                        objectName: "makeContent"
                        text: entry.row.label
                        enabled: entry.row.enabled
                        opacity: rowHover.hovered || entry.row.started ? 1 : 0
                        help: "Run the Content engine on the source note, focused on this idea"
                        onClicked: if (enabled) ideas.make(entry.row.id)
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.inkLine }
            }
        }
    }
    AddVaultDialog {}
}
