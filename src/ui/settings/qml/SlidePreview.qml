import QtQuick
import Pelko

// A sample slide in the current slide look at one fifth of its size. Pass
// the look's fingerprint (Slides::style) as `look` to redraw it on change.
Item {
    id: preview
    property string look
    width: 216
    height: 270
    implicitWidth: 216
    implicitHeight: 270

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: 6
        clip: true
        color: "black"
        // The slide is drawn off the main thread: the one drawn before stays
        // until the new one is in.
        Image {
            id: before
            anchors.fill: parent
            smooth: true
            asynchronous: true
        }
        Image {
            id: drawn
            anchors.fill: parent
            source: "image://slidepreview/" + encodeURIComponent(preview.look)
            smooth: true
            asynchronous: true
            onStatusChanged: if (status === Image.Ready) before.source = source
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.12)
    }
}
