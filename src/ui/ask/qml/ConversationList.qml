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

    boundsBehavior: Flickable.StopAtBounds
    rows: turnsModel ? turnsModel.turnList : null

    // Until the list stands at its end, a row is a stand-in a screen tall:
    // the rows the list lays out from its top while it takes its turns are
    // dropped as it moves to its end, and are never made.
    delegate: Item {
        Component.onCompleted: ListView.view.settle(this)
        id: entry
        required property var modelData
        width: conversation.width
        height: turnView.item ? turnView.item.height : conversation.standInHeight
        Loader {
            id: turnView
            active: conversation.placed
            x: conversation.sideMargin
            width: conversation.columnWidth
            sourceComponent: TurnView {
                objectName: "turn"
                turn: entry.modelData
                turnsModel: conversation.turnsModel
                compact: conversation.compact
                followUp: entry.modelData.followUp ? conversation.followUp : null
            }
        }
    }

    // Shows another conversation in the same list: `change` (a function)
    // swaps the turns, which stand in until the list stands at the end of
    // the new ones, as they do when the list first takes its turns.
    function swap(change) {
        if (!built) {
            change()
            return
        }
        placed = false
        change()
        following = true
        positionViewAtEnd()
        placed = true
    }

    onMovementEnded: following = atYEnd
    onCountChanged: {
        following = true
        positionViewAtEnd()
    }
    onContentHeightChanged: if (following) positionViewAtEnd()
    onBuiltChanged: {
        positionViewAtEnd()
        placed = true
    }
}
