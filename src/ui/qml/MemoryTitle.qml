import QtQuick
import Pelko

// A page title with an optional line under it.
Column {
    property string text
    property string subtitle
    property bool hasSubtitle: true
    width: parent ? parent.width : 600
    spacing: 4
    topPadding: 10
    bottomPadding: 8
    Text { text: parent.text; font.pixelSize: 30; font.weight: Font.Medium; font.family: "serif"; color: Theme.ink }
    Text { visible: parent.hasSubtitle; width: parent.width; text: parent.subtitle; wrapMode: Text.Wrap; font.pixelSize: 13; color: Theme.inkDim }
}
