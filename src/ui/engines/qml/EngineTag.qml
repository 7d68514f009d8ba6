import QtQuick
import Pelko

// A grey capsule with a few words.
Rectangle {
    id: tag
    property string text
    implicitWidth: caption.implicitWidth + 16
    implicitHeight: 20
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Qt.rgba(0, 0, 0, 0.045)
    Text {
        textFormat: Text.PlainText
        id: caption
        anchors.centerIn: parent
        text: tag.text
        color: Theme.inkDim
        font.pixelSize: 11
        font.weight: Font.Medium
    }
}
