import QtQuick
import Pelko

// A one-line capsule tag of the memory pages; tone 0 plain, 1 ok, 2 warn.
Rectangle {
    id: tag
    property string text
    property int tone: 0
    implicitWidth: label.implicitWidth + 16
    implicitHeight: 20
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: PageKit.tagFill(tone)
    Text {
        id: label
        anchors.centerIn: parent
        text: tag.text
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.Medium
        color: PageKit.tagInk(tag.tone)
        maximumLineCount: 1
    }
}
