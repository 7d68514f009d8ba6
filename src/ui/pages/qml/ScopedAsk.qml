import QtQuick
import Pelko

// The ask box of a memory page: the live ask dock of the page's scope, and
// under it up to three engine chips and "All engines".
Column {
    id: box
    property string scope
    property string place
    property bool scrolls: true
    property var chips: []
    width: parent ? parent.width : 600
    spacing: 0

    AskDock {
        width: parent.width
        scope: box.scope
        scrolls: box.scrolls
    }
    Item {
        width: parent.width
        height: chipRow.height + 14
        Row {
            id: chipRow
            objectName: "engineChips"
            x: 4
            y: 10
            spacing: 14
            Repeater {
                model: box.chips
                KitMiniChip {
                    id: chip
                    required property var modelData
                    objectName: "chip-" + modelData.id
                    help: modelData.description
                    onClicked: MemoryPages.runEngine(modelData.id, box.scope)
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "/"
                        font.pixelSize: 13  // 12.5: pixel sizes are whole
                        font.weight: Font.DemiBold
                        font.family: "monospace"
                        color: Theme.inkFaint
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.modelData.name
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: chip.tint
                    }
                }
            }
        }
        KitMiniChip {
            id: allEngines
            objectName: "allEngines"
            anchors.right: parent.right
            anchors.rightMargin: 4
            y: 10
            spacing: 5
            onClicked: EnginePickers.openEnginesPage()
            EnginesGlyph { anchors.verticalCenter: parent.verticalCenter; size: 15; color: allEngines.tint }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "All engines"
                font.pixelSize: 13
                color: allEngines.tint
            }
        }
    }
}
