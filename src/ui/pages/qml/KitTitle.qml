import QtQuick
import Pelko

// A memory page's title with an optional line under it (`hasSubtitle`).
Column {
    property string text
    property string subtitle
    property bool hasSubtitle: subtitle !== ""
    spacing: 4
    topPadding: 10
    bottomPadding: 8
    Text {
        text: parent.text
        textFormat: Text.PlainText
        font.pixelSize: 30
        font.weight: Font.Medium
        font.family: "serif"
        color: Theme.ink
    }
    Text {
        visible: parent.hasSubtitle
        text: parent.subtitle
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Theme.inkDim
    }
}
