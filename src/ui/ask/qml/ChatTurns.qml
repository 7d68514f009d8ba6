import QtQuick
import QtQuick.Controls
import Pelko

// The rows of one conversation (ConversationList): every turn, then the
// question in flight with its Stop button, or the thread's last failure
// (ChatTurnsModel). Only the compact form shows the "Say more" button. The
// rows stand `headGap` below the top and `tailGap` above the end.
ConversationList {
    id: turns
    property string threadID
    property real headGap: 0
    property real tailGap: 0

    spacing: compact ? 14 : 30
    ScrollBar.vertical: AppScrollBar {}

    ChatTurnsModel { id: turnRows; compact: turns.compact }
    turnsModel: turnRows
    // The dock keeps its list as it goes to another conversation.
    Component.onCompleted: turnRows.threadID = threadID
    onThreadIDChanged: swap(() => turnRows.threadID = threadID)

    header: Item { width: turns.width; height: turns.headGap }
    footer: Item {
        width: turns.width
        height: (tail.visible ? tail.height + (turns.count > 0 ? turns.spacing : 0) : 0) + turns.tailGap
        ChatPending {
            id: tail
            x: turns.sideMargin
            y: turns.count > 0 ? turns.spacing : 0
            width: turns.columnWidth
            rows: turns.turnsModel
            compact: turns.compact
        }
    }
}
