import QtQuick
import Pelko

// Slides shown as text cards: an adaptive grid of 4:5 black cards, 190 to 230
// wide, 14 apart. `slides` holds {counter, headline, support, first} entries.
Item {
    id: grid
    property var slides: []

    readonly property int columns: Math.max(1, Math.floor((width + 14) / (190 + 14)))
    readonly property real cellWidth: Math.min(230, (width - 14 * (columns - 1)) / columns)

    implicitHeight: flow.implicitHeight
    height: implicitHeight

    Flow {
        id: flow
        width: parent.width
        spacing: 14
        Repeater {
            model: grid.slides
            Rectangle {
                required property var modelData
                width: grid.cellWidth
                height: width / 0.8
                radius: 14
                color: "black"
                Column {
                    x: 16
                    y: 16
                    width: parent.width - 32
                    height: parent.height - 32
                    spacing: 10
                    Text {
                        textFormat: Text.PlainText
                        id: counter
                        text: modelData.counter
                        color: Qt.rgba(1, 1, 1, 0.5)
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                    Item {
                        width: 1
                        height: Math.max(0, (parent.height - counter.height - words.height - 20) / 2)
                    }
                    Column {
                        id: words
                        width: parent.width
                        spacing: 10
                        TextEdit {
                            width: parent.width
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            text: modelData.headline
                            color: "white"
                            font.pixelSize: modelData.first ? 20 : 17
                            font.weight: Font.Bold
                        }
                        TextEdit {
                            visible: modelData.support !== ""
                            width: parent.width
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            text: modelData.support
                            color: Qt.rgba(1, 1, 1, 0.72)
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
    }
}
