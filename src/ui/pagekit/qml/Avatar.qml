import QtQuick
import Pelko

// A round initials badge `size` across.
Rectangle {
    property string name
    property real size: 22
    width: size
    height: size
    radius: size / 2
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: PageKit.initials(parent.name)
        color: Theme.ink
        font.pixelSize: parent.size * 0.4
        font.weight: Font.DemiBold
    }
}
