import QtQuick
import Pelko

// An answer as a column of rows, 6 apart: headings, to-dos, bullets, numbered
// items and paragraphs (AnswerTextModel). Only http, https and mailto links open.
Column {
    id: answer
    property string markdown
    property real size: 13.5
    spacing: 6

    AnswerTextModel { id: rows; markdown: answer.markdown }

    Repeater {
        model: rows
        delegate: Row {
            id: line
            required property string kind
            required property string rich
            required property string marker
            required property bool checked
            required property string due
            width: answer.width
            spacing: kind === "numbered" ? 6 : 8
            topPadding: kind === "heading" ? 4 : 0

            Symbol {
                visible: line.kind === "todo"
                name: line.checked ? "checkmark.square" : "square"
                color: Theme.inkDim
                size: answer.size - 1
                y: 2
            }
            Text {
                textFormat: Text.PlainText
                visible: line.kind === "bullet" || line.kind === "numbered"
                text: line.kind === "bullet" ? "•" : line.marker
                color: Theme.inkDim
                font.pixelSize: answer.size
            }
            StruckText {
                width: line.width - (line.children[0].visible ? line.children[0].width + line.spacing : 0)
                       - (line.children[1].visible ? line.children[1].implicitWidth + line.spacing : 0)
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.RichText
                text: line.rich + (line.due !== "" ? "<span style=\"color:" + Theme.inkDim + "\">"
                                   + line.due.replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</span>" : "")
                color: Theme.ink
                font.pixelSize: answer.size
                font.weight: line.kind === "heading" ? Font.DemiBold : Font.Normal
                onLinkActivated: link => Qt.openUrlExternally(link)
            }
        }
    }
}
