import QtQuick
import Pelko

// What an engine is and where the files live, beside a few engines drawn as
// tilted slash pills (at most three).
Item {
    id: panel
    property var names: []
    property string folder

    implicitHeight: Math.max(168, column.implicitHeight + 40)
    implicitWidth: 600

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.paper
        clip: true
        Rectangle {
            id: picture
            anchors.right: parent.right
            width: 300
            height: parent.height
            color: Qt.rgba(0.949, 0.949, 0.949, 1)
            clip: true
            Repeater {
                model: panel.names.slice(0, 3)
                delegate: EngineSlashPill {
                    required property var modelData
                    required property int index
                    name: modelData
                    x: [36, 70, 24][index]
                    y: [22, 70, 116][index]
                    rotation: [-7, 3, -2][index]
                }
            }
        }
    }
    Column {
        id: column
        x: 22
        anchors.verticalCenter: parent.verticalCenter
        width: panel.width - 300 - 44
        spacing: 6
        Text {
            text: "What's an engine?"
            color: Theme.ink
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "explainerText"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            color: Theme.inkDim
            font.pixelSize: 13
            lineHeight: 1.2
            text: "A saved prompt Corvalint Bar runs for you, on one meeting or across all of them. It answers in chat, saves a hand-off next to the meeting, or prepares an action you confirm in the pill. Each one is a markdown file in "
                  + "<font face=\"monospace\" color=\"" + Theme.ink + "\">" + panel.folder.replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</font>"
                  + ", so you can edit it anywhere."
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: Theme.inkLine
    }
}
