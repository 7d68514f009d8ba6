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
        Image {
            anchors.fill: parent
            source: "image://slidepreview/" + encodeURIComponent(preview.look)
            cache: false
            smooth: true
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
