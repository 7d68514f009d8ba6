import QtQuick
import Pelko

// Model output as a column of styled lines, 10 apart; each line is classified
// by its leading characters (MarkdownTextModel), and drawn in blocks of lines
// of one text item each, selectable. Hidden lines take no room.
// A text too long to lay out at once shows its first part, a line saying so
// and, with `wholeFile`, a link that opens the file keeping it whole.
Column {
    id: root
    property string markdown
    property string wholeFile
    property string wholeText: "Open the whole text"
    spacing: 10

    MarkdownTextModel {
        id: lines
        markdown: root.markdown
    }

    // A block of lines per text item, a block per turn of the event loop.
    Repeater {
        model: lines
        StruckText {
            required property string html
            width: root.width
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            color: Theme.ink
            font.pixelSize: 16
            text: html
            onLinkActivated: link => Qt.openUrlExternally(link)
        }
    }

    Column {
        objectName: "cutNote"
        visible: lines.cut
        width: root.width
        spacing: 4
        Text {
            width: parent.width
            text: lines.cutNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.inkDim
            font.pixelSize: 13
        }
        Text {
            textFormat: Text.PlainText
            activeFocusOnTab: true
            objectName: "openWhole"
            visible: root.wholeFile !== ""
            text: root.wholeText
            color: Theme.accent
            font.pixelSize: 13
            TapHandler { onTapped: lines.openWhole(root.wholeFile) }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
