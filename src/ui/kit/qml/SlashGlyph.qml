import QtQuick
import Pelko

// A square "/" tile of side `size`.
Rectangle {
    property real size: 16
    width: size
    height: size
    radius: 0.28 * size
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)
    Text {
        anchors.centerIn: parent
        text: "/"
        color: Theme.ink
        font.pixelSize: Math.round(0.6 * parent.size)
        font.bold: true
    }
}
