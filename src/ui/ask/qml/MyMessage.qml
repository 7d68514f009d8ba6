import QtQuick
import Pelko

// The user's side of a turn: the question, or the engine that was run as a
// slash chip. Compact: a bubble at the trailing edge; full: beside the avatar.
Item {
    id: message
    property string text
    property bool engine: false
    property bool compact: false

    implicitHeight: compact ? Math.max(chip.visible ? chip.implicitHeight : 0, bubble.visible ? bubble.height : 0)
                            : fullRow.implicitHeight

    SlashChip {
        id: chip
        visible: message.engine
        name: message.text
        help: "Ran the " + message.text + " engine"
        anchors.right: message.compact ? parent.right : undefined
        x: message.compact ? 0 : 32
        y: message.compact ? 0 : Math.max(0, (22 - implicitHeight) / 2)
    }

    Rectangle {
        id: bubble
        visible: message.compact && !message.engine
        anchors.right: parent.right
        width: Math.min(bubbleText.implicitWidth + 24, Math.max(0, message.width - 48))
        height: bubbleText.implicitHeight + 14
        radius: 14
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.055)
        TextEdit {
            id: bubbleText
            x: 12
            y: 7
            width: parent.width - 24
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: message.text
            color: Theme.ink
            font.pixelSize: 13
        }
    }

    Row {
        id: fullRow
        visible: !message.compact
        width: message.width
        spacing: 10
        Avatar { name: "Me"; size: 22 }
        TextEdit {
            visible: !message.engine
            width: fullRow.width - 32
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: message.text
            color: Theme.ink
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
    }
}
