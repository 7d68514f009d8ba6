import QtQuick
import Pelko

// A menu row's label: the app's icon when one is found, else the symbol,
// then the title.
Row {
    id: label
    property string title
    property string source
    property string symbol
    property color color: Theme.ink
    spacing: 6

    readonly property bool hasImage: AppIcons.look(source, AppIcons.revision).kind === "image"
    AppIcon {
        anchors.verticalCenter: parent.verticalCenter
        visible: label.hasImage
        source: label.source
        size: 16
    }
    Symbol {
        anchors.verticalCenter: parent.verticalCenter
        visible: !label.hasImage
        name: label.symbol
        color: label.color
        size: 14
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: label.title
        textFormat: Text.PlainText
        color: label.color
        font.pixelSize: 13
    }
}
