import QtQuick
import QtQuick.Controls
import Pelko

// The rows of one conversation, built as it scrolls (only the turns on
// screen exist, so a thread of a megabyte opens at once): every turn, then
// the question in flight with its Stop button, or the thread's last failure
// (ChatTurnsModel). `followUp` (a function taking a text) is what "Say more"
// calls; only the compact form shows that button. The rows stand
// `sideMargin` in from either side, `headGap` below the top and
// `tailGap` above the end. It follows its end (a new turn, an answer
// coming in) while the user has not scrolled away.
RowList {
    id: turns
    property string threadID
    property bool compact: false
    property var followUp: null
    property real sideMargin: 0
    property real headGap: 0
    property real tailGap: 0
    readonly property alias turnsModel: turnRows
    readonly property real columnWidth: width - 2 * sideMargin
    property bool following: true

    spacing: compact ? 14 : 30
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: AppScrollBar {}

    ChatTurnsModel { id: turnRows; threadID: turns.threadID; compact: turns.compact }

    rows: turnRows.turnList
    header: Item { width: turns.width; height: turns.headGap }
    delegate: Item {
        Component.onCompleted: ListView.view.settle(this)
        id: entry
        required property var modelData
        width: turns.width
        height: turnView.height
        TurnView {
            id: turnView
            objectName: "turn"
            x: turns.sideMargin
            width: turns.columnWidth
            turn: entry.modelData
            turnsModel: turnRows
            compact: turns.compact
            followUp: entry.modelData.followUp ? turns.followUp : null
        }
    }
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

    onMovementEnded: following = atYEnd
    onCountChanged: {
        following = true
        positionViewAtEnd()
    }
    onContentHeightChanged: if (following) positionViewAtEnd()
}
