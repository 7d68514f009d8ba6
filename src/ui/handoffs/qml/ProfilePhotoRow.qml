import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Pelko

// The author photo of the slides: a round avatar that takes dropped
// pictures, "Choose photo…"/"Change…" and, with a photo, "Remove".
Row {
    id: row
    readonly property alias model: photo
    spacing: 12

    ProfilePhotoModel { id: photo }

    Item {
        id: avatar
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)
            visible: !photo.hasPhoto
        }
        Symbol {
            anchors.centerIn: parent
            visible: !photo.hasPhoto
            name: "person.fill"
            color: Theme.inkDim
            size: 20
        }
        Image {
            anchors.fill: parent
            visible: photo.hasPhoto
            source: photo.hasPhoto ? "image://masked/circle/" + encodeURIComponent(photo.photoPath) + "?v=" + photo.generation : ""
            sourceSize: Qt.size(88, 88)
            cache: false
            smooth: true
            asynchronous: true
        }
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.12)
        }
        ToolTipText { shown: hover.hovered; text: "Drop a photo here"; delay: 600 }
        HoverHandler { id: hover }
        DropArea {
            anchors.fill: parent
            onDropped: drop => {
                if (drop.hasUrls && photo.drop(drop.urls))
                    drop.accept(Qt.CopyAction)
            }
        }
    }
    Button {
        anchors.verticalCenter: parent.verticalCenter
        text: photo.chooseTitle
        onClicked: chooser.open()
    }
    Button {
        anchors.verticalCenter: parent.verticalCenter
        visible: photo.hasPhoto
        text: "Remove"
        onClicked: photo.remove()
    }

    FileDialog {
        id: chooser
        title: "Choose the photo for your slides. Corvalint Bar crops it to a circle."
        acceptLabel: "Use photo"
        nameFilters: ["Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.heic)"]
        fileMode: FileDialog.OpenFile
        onAccepted: photo.choose(selectedFile)
    }
}
