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
    implicitHeight: Math.max(titles.implicitHeight, button.height) + 14

    KitTitle {
        id: titles
        y: 14
        width: parent.width - button.width - 12
        text: header.title
        subtitle: header.subtitle
        hasSubtitle: true
    }
    KitPillButton {
        id: button
        objectName: "openFileButton"
        anchors.right: parent.right
        y: 14 + (Math.max(titles.implicitHeight, height) - height) / 2
        text: header.obsidian ? "Open in Obsidian" : "Open file"
        onClicked: header.obsidian ? MemoryPages.openInObsidian(header.file) : MemoryPages.editFile(header.file)
    }
}
