import QtQuick
import QtQuick.Controls
import Pelko

// Enhanced notes, one row per line: headings plain, and in every other line
// the user's own words in ink and the additions in the lighter ink. The runs
// come escaped from the model, so neither text is ever read as markup.
// Built as it scrolls: only the lines on screen exist, so long notes open
// at once. `tailGap` is the room under the last line.
RowList {
    id: root
    property string markdown
    property string mine
    property real size: 14.5
    property real tailGap: 0
    spacing: 6
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: AppScrollBar {}
    footer: Item { width: root.width; height: root.tailGap }

    EnhancedTextModel { id: lines; markdown: root.markdown; mine: root.mine }

    component LineText: StruckText {
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        font.pixelSize: Math.round(root.size)
        color: Theme.inkAdded
    }

    rows: lines
    // A line is made in a turn of the list's own: a far move through long
    // notes brings a screenful of lines at once.
    delegate: Item {
        Component.onCompleted: ListView.view.settle(this)
        id: entry
        required property var modelData
        width: root.width
        height: holder.rowHeight
        MadeInTurn {
            id: holder
            rowList: root
            key: String(entry.modelData.id)
            kind: entry.modelData.kind
            standIn: Math.round(root.size * 1.6)
            width: entry.width
            sourceComponent: Item {
                id: block
                objectName: "enhancedLine"
                readonly property var modelData: entry.modelData
                width: entry.width
                implicitHeight: modelData.kind === "heading" ? heading.implicitHeight + heading.y
                                                             : line.implicitHeight
                height: implicitHeight

                TextEdit {
                    id: heading
                    visible: block.modelData.kind === "heading"
                    y: block.modelData.id === 0 ? 0 : 10
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: visible ? block.modelData.text : ""
                    font.pixelSize: Math.round(root.size + 0.5)
                    font.weight: Font.DemiBold
                    color: Theme.ink
                }
                Text {
                    id: marker
                    visible: block.modelData.kind === "bullet" || block.modelData.kind === "task"
                    text: block.modelData.kind === "task" ? "☐" : "•"
                    font.pixelSize: Math.round(root.size)
                    color: Theme.inkDim
                }
                LineText {
                    id: line
                    visible: block.modelData.kind !== "heading"
                    x: marker.visible ? marker.implicitWidth + 8 : 0
                    width: parent.width - x
                    text: visible ? block.modelData.styled : ""
                }
            }
        }
    }
}
