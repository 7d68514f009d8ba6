import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Pelko

// The exported images of one slide set: count and size, "Show in Folder",
// "Export all", and a row of draggable thumbnails.
Column {
    id: strip
    property string captureID
    property string set: "carousel"
    property var files: []
    property bool scrolls: true
    readonly property alias model: model

    spacing: 14

    SlideStripModel {
        id: model
        captureID: strip.captureID
        set: strip.set
        files: strip.files
    }

    Row {
        width: strip.width
        spacing: 10
        Column {
            id: heading
            spacing: 2
            Text {
                textFormat: Text.PlainText
                text: model.countText
                color: Theme.ink
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                text: model.caption
                color: Theme.inkDim
                font.pixelSize: 12
            }
        }
        Item {
            width: Math.max(0, strip.width - heading.width - showButton.width - exportButton.width - 30)
            height: 1
        }
        Button {
            id: showButton
            anchors.verticalCenter: parent.verticalCenter
            text: "Show in Folder"
            onClicked: model.showInFolder()
        }
        Button {
            id: exportButton
            anchors.verticalCenter: parent.verticalCenter
            text: model.exportTitle
            highlighted: true
            onClicked: folderDialog.open()
        }
    }

    Flickable {
        width: strip.width
        height: thumbs.height + (strip.scrolls ? 10 : 0)
        contentWidth: thumbs.width
        contentHeight: height
        interactive: strip.scrolls
        clip: strip.scrolls
        flickableDirection: Flickable.HorizontalFlick
        ScrollBar.horizontal: AppScrollBar {
            policy: strip.scrolls && thumbs.width > strip.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        Row {
            id: thumbs
            spacing: 12
            Repeater {
                model: strip.files
                SlideThumb {
                    required property string modelData
                    path: modelData
                }
            }
        }
    }

    FolderDialog {
        id: folderDialog
        title: model.exportMessage
        acceptLabel: "Export"
        currentFolder: model.startFolder
        onAccepted: model.exportAll(selectedFolder)
    }

    // One thumbnail: the PNG scaled to the strip's height; dragging it hands
    // the file itself to the drop target, a double click opens it.
    component SlideThumb: Item {
        id: thumb
        property string path
        readonly property bool loaded: model.canLoad(path)

        visible: loaded
        width: loaded ? model.thumbWidth : 0
        height: loaded ? model.thumbHeight : 0

        Image {
            anchors.fill: parent
            source: thumb.loaded ? "image://masked/r20/" + encodeURIComponent(thumb.path) : ""
            sourceSize: Qt.size(model.thumbWidth * 2, model.thumbHeight * 2)
            smooth: true
            asynchronous: true
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.12)
        }
        ToolTipText { shown: hover.hovered; text: "Drag to a folder, or double-click to open"; delay: 600 }
        HoverHandler { id: hover }
        TapHandler {
            onDoubleTapped: model.openFile(thumb.path)
        }
        Drag.dragType: Drag.Automatic
        Drag.supportedActions: Qt.CopyAction
        Drag.mimeData: ({ "text/uri-list": model.fileUrl(thumb.path) })
        DragHandler {
            target: null
            onActiveChanged: if (active) thumb.Drag.startDrag()
        }
    }
}
