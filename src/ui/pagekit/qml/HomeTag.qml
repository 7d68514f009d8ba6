import QtQuick
import Pelko

// A small one-line capsule tag; tone 0 plain, 1 ok, 2 warn, 3 live (with a red dot).
Rectangle {
    id: tag
    property string text
    property int tone: 0
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 20
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: HomeKit.tagFill(tone)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Rectangle {
            visible: tag.tone === 3
            width: 6; height: 6; radius: 3
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.record
        }
        Text {
            text: tag.text
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
            color: HomeKit.tagInk(tag.tone)
        }
    }
}
