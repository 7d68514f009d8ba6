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
                SlashChip {
                    name: modelData.name
                    help: modelData.description
                    action: function() { MemoryPages.runEngine(modelData.id, box.scope) }
                }
            }
        }
        AllEnginesLink {
            anchors.right: parent.right
            anchors.rightMargin: 4
            y: 10
        }
    }
}
