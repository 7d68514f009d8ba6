import QtQuick
import Pelko

// The first letter of a name on the name's colour.
Rectangle {
    property string name
    implicitWidth: 30
    implicitHeight: 30
    radius: 8
    color: HomeKit.avatarBackground(name)
    Text {
        anchors.centerIn: parent
        text: HomeKit.letter(parent.name)
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: HomeKit.avatarInk(parent.name)
    }
}
