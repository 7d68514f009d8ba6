import QtQuick
import Pelko

// Model output as a column of styled lines, 10 apart; each line is classified
// by its leading characters (MarkdownTextModel). Hidden lines take no room.
Column {
    id: root
    property string markdown
    spacing: 10

    MarkdownTextModel {
        id: lines
        markdown: root.markdown
    }

    Repeater {
        model: lines
        Item {
            id: entry
            required property string kind
            required property string html
            required property string label
            required property bool checked
            required property int pointSize
            required property bool bold
            required property bool semibold
            required property int topPadding
            required property int lineSpacing

            visible: kind !== "hidden"
            width: root.width
            height: visible ? loader.height + topPadding : 0

            Loader {
                id: loader
                y: entry.topPadding
                width: parent.width
                sourceComponent: entry.kind === "checkbox" || entry.kind === "bullet" ? markedLine
                               : entry.kind === "label" ? labelLine
                               : entry.kind === "hidden" ? null : plainLine
            }

            Component {
                id: plainLine
                LineText {
                    width: loader.width
                    text: entry.html
                    pixelSize: entry.pointSize
                    weight: entry.bold ? Font.Bold : entry.semibold ? Font.DemiBold : Font.Normal
                    spacingBetweenLines: entry.lineSpacing
                }
            }
            Component {
                id: markedLine
                Row {
                    width: loader.width
                    spacing: 8
                    Item {
                        id: mark
                        width: entry.kind === "checkbox" ? 15 : bulletText.implicitWidth
                        height: entry.pointSize * 1.3
                        Symbol {
                            visible: entry.kind === "checkbox" && url !== ""
                            anchors.centerIn: parent
                            name: entry.checked ? "checkmark.square" : "square"
                            color: Theme.inkDim
                            size: 15
                        }
                        Text {
                            id: bulletText
                            visible: entry.kind === "bullet"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "•"
                            color: Theme.inkDim
                            font.pixelSize: entry.pointSize
                        }
                    }
                    LineText {
                        width: parent.width - mark.width - 8
                        text: entry.html
                        pixelSize: entry.pointSize
                        spacingBetweenLines: entry.lineSpacing
                    }
                }
            }
            Component {
                id: labelLine
                Column {
                    width: loader.width
                    spacing: 3
                    Text {
                        text: entry.label
                        textFormat: Text.PlainText
                        color: Theme.inkDim
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.4
                    }
                    LineText {
                        visible: entry.html !== ""
                        width: parent.width
                        text: entry.html
                        pixelSize: entry.pointSize
                        spacingBetweenLines: entry.lineSpacing
                    }
                }
            }
        }
    }

    // One line of rich text; selectable, links open in the browser.
    component LineText: TextEdit {
        property int pixelSize: 16
        property int weight: Font.Normal
        property real spacingBetweenLines: 0
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        color: Theme.ink
        font.pixelSize: pixelSize
        font.weight: weight
        onLinkActivated: link => Qt.openUrlExternally(link)
    }
}
