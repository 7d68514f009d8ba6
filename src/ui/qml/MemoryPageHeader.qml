import QtQuick
import Pelko

// The header of the Ideas and Promises pages: title, subtitle and a button
// that opens the page's file, in Obsidian when it is installed.
Item {
    id: header
    property string title
    property string subtitle
    property string file
    // Asked each time the header is built.
    readonly property bool obsidian: MemoryPages.obsidianInstalled()
    width: parent ? parent.width : 600
    implicitHeight: row.implicitHeight + 14

    Item {
        id: row
        y: 14
        width: parent.width
        implicitHeight: Math.max(titles.implicitHeight, button.height)
        Column {
            id: titles
            width: parent.width - button.width - 12
            spacing: 4
            topPadding: 10
            bottomPadding: 8
            Text { text: header.title; font.pixelSize: 30; font.weight: Font.Medium; font.family: "serif"; color: Theme.ink }
            Text { text: header.subtitle; width: parent.width; wrapMode: Text.Wrap; font.pixelSize: 13; color: Theme.inkDim }
        }
        MemoryButton {
            id: button
            objectName: "openFileButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: header.obsidian ? "Open in Obsidian" : "Open file"
            onClicked: header.obsidian ? MemoryPages.openInObsidian(header.file) : MemoryPages.editFile(header.file)
        }
    }
}
