import QtQuick
import Pelko

// The user's side of a turn: the question, or the engine that was run as a
// slash chip. Compact: a bubble at the trailing edge; full: beside the avatar.
// Only the parts of the form shown are made: a long conversation makes its
// turns much faster without the other form's items in each.
Item {
    id: message
    property string text
    property bool engine: false
    property bool compact: false

    implicitHeight: compact ? Math.max(chip.item ? chip.item.implicitHeight : 0, bubble.item ? bubble.item.height : 0)
                            : (fullRow.item ? fullRow.item.implicitHeight : 0)

    Loader {
        id: chip
        active: message.engine
        anchors.right: message.compact ? parent.right : undefined
        x: message.compact ? 0 : 32
        y: message.compact || !item ? 0 : Math.max(0, (22 - item.implicitHeight) / 2)
        sourceComponent: SlashChip {
            name: message.text
            help: "Ran the " + message.text + " engine"
        }
    }

    Loader {
        id: bubble
        active: message.compact && !message.engine
        anchors.right: parent.right
        sourceComponent: Rectangle {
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
    }

    Loader {
        id: fullRow
        active: !message.compact
        width: message.width
        sourceComponent: Row {
            spacing: 10
            Avatar { name: "Me"; size: 22 }
            TextEdit {
                visible: !message.engine
                width: message.width - 32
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
}
