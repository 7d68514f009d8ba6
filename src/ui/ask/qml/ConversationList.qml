import QtQuick
import QtQuick.Controls
import Pelko

// The turns of one conversation, built as it scrolls: only the turns on
// screen exist, so a thread of a megabyte opens at once. The Ask page's
// chat and the dock both show theirs in one. `turnsModel` is the
// conversation's ChatTurnsModel; `followUp` (a function taking a text) is
// what "Say more" calls; each turn stands `sideMargin` in from the left,
// `columnWidth` wide. It follows its end (a new turn, an answer coming in)
// while the user has not scrolled away.
RowList {
    id: conversation
    property ChatTurnsModel turnsModel
    property bool compact: false
    property var followUp: null
    property real sideMargin: 0
    property real columnWidth: width - 2 * sideMargin
    // How tall a turn stands in before it is made: a screen.
    property real standInHeight: height
    property bool following: true
    // Whether the list stood at its end once its turns came.
    property bool placed: false
    // The turns of the conversation shown are in the list (they are worked
    // out on a worker, and come a moment after the conversation changes).
    readonly property bool turnsIn: turnsModel !== null && turnsModel.turnsIn

    boundsBehavior: Flickable.StopAtBounds
    rows: turnsModel ? turnsModel.turnList : null

    // Until the list stands at its end, a row is a stand-in a screen tall:
    // the rows the list lays out from its top while it takes its turns are
    // dropped as it moves to its end, and are never made. Then each turn is
    // made in a turn of the list's own: a drag of the scroll bar brings a
    // screenful of answers at once.
    delegate: Item {
        Component.onCompleted: ListView.view.settle(this)
        id: entry
        required property string key
        required property var row
        width: conversation.width
        height: conversation.placed ? turnView.rowHeight : conversation.standInHeight
        MadeInTurn {
            id: turnView
            rowList: conversation
            key: entry.key
            ready: conversation.placed
            standIn: conversation.standInHeight
            x: conversation.sideMargin
            width: conversation.columnWidth
            sourceComponent: TurnView {
                objectName: "turn"
                turn: entry.row
                turnsModel: conversation.turnsModel
                compact: conversation.compact
                followUp: entry.row.followUp ? conversation.followUp : null
            }
        }
    }

    // Shows another conversation in the same list: `change` (a function)
    // swaps the turns, which stand in until the list stands at the end of
    // the new ones, as they do when the list first takes its turns.
    function swap(change) {
        placed = false
        change()
        following = true
        place()
    }
    // Once the list is built and its turns are in: to their end, then the
    // turns on screen are made.
    function place() {
        if (placed || !built || !turnsIn)
            return
        positionViewAtEnd()
        placed = true
    }

    onMovementEnded: following = atYEnd
    onCountChanged: {
        following = true
        positionViewAtEnd()
    }
    onContentHeightChanged: if (following) positionViewAtEnd()
    onBuiltChanged: place()
    onTurnsInChanged: place()
}
