import QtQuick
import Pelko

// A symbol and a line of text in a sheet: a clash, a failure, a lock.
Row {
    id: notice
    property string symbol: "exclamationmark.triangle.fill"
    property string text
    property color color: "#ff9f0a"
    property real size: 13
    property real maxWidth: 472
    spacing: 6
    Symbol {
        name: notice.symbol
        color: notice.color
        size: notice.size
        y: 1
    }
    Text {
        textFormat: Text.PlainText
        width: Math.min(implicitWidth, notice.maxWidth - notice.size - notice.spacing)
        text: notice.text
        color: notice.color
        font.pixelSize: notice.size
        wrapMode: Text.Wrap
    }
}
