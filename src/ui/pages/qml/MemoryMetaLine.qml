import QtQuick
import Pelko

// A fact line: a symbol, then the text.
Row {
    property string symbol
    property alias text: label.text
    default property alias extra: more.data
    spacing: 9
    Item {
        width: 14
        height: label.implicitHeight
        Symbol { anchors.centerIn: parent; name: parent.parent.symbol; size: 12; color: Theme.inkDim }
    }
    Text { id: label; font.pixelSize: 13; color: Theme.inkDim }
    Row { id: more }
}
