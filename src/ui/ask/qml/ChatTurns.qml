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

    ChatPending { width: turns.width; rows: turns.model; compact: turns.compact }
}
