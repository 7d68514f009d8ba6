import QtQuick
import Pelko

// The memory pages' avatar: a tinted badge with the name's letter, or a black
// tile with a white letter for a company.
Rectangle {
    id: avatar
    property string name
    property real size: 28
    property bool company: false
    property bool rounded: false
    width: size
    height: size
    radius: company ? size * 0.26 : rounded ? size * 0.27 : size * 0.5
    color: company ? "black" : PageKit.tintBackground(name)
    Text {
        anchors.centerIn: parent
        text: PageKit.letter(avatar.name)
        textFormat: Text.PlainText
        font.pixelSize: Math.max(1, Math.round(avatar.size * 0.4))
        font.weight: Font.DemiBold
        color: avatar.company ? "white" : PageKit.tintInk(avatar.name)
    }
}
