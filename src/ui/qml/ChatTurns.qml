import QtQuick
import QtQuick.Controls
import Pelko

// The rows of one conversation: every turn, the question in flight with its
// Stop button, or the thread's last failure (ChatTurnsModel). `followUp`
// (a function taking a text) is what "Say more" calls; only the compact form
// shows that button.
Column {
    id: turns
    property string threadID
    property bool compact: false
    property var followUp: null
    readonly property alias model: rows

    spacing: compact ? 14 : 30

    ChatTurnsModel { id: rows; threadID: turns.threadID; compact: turns.compact }

    Repeater {
        model: rows.turnList
        delegate: TurnView {
            required property var modelData
            objectName: "turn"
            width: turns.width
            turn: modelData
            turnsModel: rows
            compact: turns.compact
            followUp: modelData.followUp ? turns.followUp : null
        }
    }

    Column {
        objectName: "pendingBlock"
        visible: rows.pending
        width: turns.width
        spacing: 10
        MyMessage {
            width: parent.width
            text: rows.pendingQuestion
            engine: rows.pendingEngine
            compact: turns.compact
        }
        Row {
            leftPadding: turns.compact ? 0 : 32
            spacing: 10
            PelkoMark {
                anchors.verticalCenter: parent.verticalCenter
                spinning: rows.pending
                size: turns.compact ? 11 : 12
            }
            Text {
                objectName: "progressText"
                anchors.verticalCenter: parent.verticalCenter
                text: rows.progressText
                color: Theme.inkDim
                font.pixelSize: turns.compact ? 13 : 14
            }
            Button {
                objectName: "stopButton"
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: "Stop"
                font.pixelSize: turns.compact ? 13 : 14
                onClicked: rows.stop()
            }
        }
    }

    Row {
        objectName: "errorRow"
        visible: rows.error !== ""
        width: turns.width
        spacing: 6
        Symbol {
            name: "exclamationmark.triangle.fill"
            color: "#e8730c"
            size: turns.compact ? 12.5 : 14
            y: 2
        }
        Text {
            width: parent.width - 24
            text: rows.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#e8730c"
            font.pixelSize: turns.compact ? 12.5 : 14
        }
    }
}
