import QtQuick
import Pelko

// A small line with a symbol before it.
Row {
    id: meta
    property string symbol
    property string text
    spacing: 9
    Item {
        width: 14
        height: label.implicitHeight
        Symbol { anchors.centerIn: parent; name: meta.symbol; size: 12; color: Theme.inkDim }
    }
    Text {
        id: label
        text: meta.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Theme.inkDim
    }
}
