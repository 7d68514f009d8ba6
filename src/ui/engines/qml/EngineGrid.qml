import QtQuick
import Pelko

// The cards of one group, three to a row whatever the width; the tallest card
// of a row sets the row's height. The grid is as tall as its rows, all made
// (the page around it scrolls), each row made whole once the page is made.
RowList {
    id: grid
    property var engines: []
    signal open(string id)
    spacing: 12
    interactive: false
    implicitHeight: contentHeight
    height: contentHeight
    rows: Math.ceil(grid.engines.length / 3)

    delegate: Row {
        Component.onCompleted: ListView.view.settle(this)
        id: gridRow
        required property int index
        readonly property var cards: grid.engines.slice(index * 3, index * 3 + 3)
        readonly property real cellWidth: (grid.width - 24) / 3
        property real tallest: 150
        spacing: 12
        Repeater {
            id: cells
            model: gridRow.cards
            delegate: EngineCard {
                required property var modelData
                engine: modelData
                width: gridRow.cellWidth
                height: gridRow.tallest
                onOpen: grid.open(modelData.id)
                onImplicitHeightChanged: gridRow.measure()
                Component.onCompleted: gridRow.measure()
            }
        }
        function measure() {
            let most = 150
            for (let i = 0; i < cells.count; ++i) {
                const item = cells.itemAt(i)
                if (item)
                    most = Math.max(most, item.implicitHeight)
            }
            tallest = most
        }
    }
}
