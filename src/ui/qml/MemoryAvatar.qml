import QtQuick
import Pelko

// A name's letter on a tinted circle (a rounded square when `rounded`), or
// white on a black tile for a company.
Rectangle {
    property string name
    property real size: 30
    property bool company: false
    property bool rounded: false
    readonly property var tint: MemoryPages.tint(name)
    width: size
    height: size
    radius: company ? size * 0.26 : rounded ? size * 0.27 : size / 2
    color: company ? "black" : tint[0]
    Text {
        anchors.centerIn: parent
        text: MemoryPages.letter(parent.name)
        font.pixelSize: parent.size * 0.4
        font.weight: Font.DemiBold
        color: parent.company ? "white" : parent.tint[1]
    }
}
