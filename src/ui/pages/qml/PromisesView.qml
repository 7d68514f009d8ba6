import QtQuick
import Pelko

// The Promises page: one side at a time ("I owe", "Owed to me"), its open
// promises by urgency, and its done ones behind the "Done" line. Only the
// rows on screen are built, a few per turn; each is kept by its promise, so
// a tick or an edit of promises.md redraws the rows it touched.
KitListPage {
    id: page
    objectName: "promisesView"
    PromisesViewModel { id: promises }
    readonly property alias model: promises

    rows: promises.rows
    above: Column {
        MemoryPageHeader {
            title: "Promises"
            subtitle: "What you said you'd do, and what others said they'd do for you."
            file: promises.filePath
        }
        Item { width: 1; height: 6 }
        SegmentedTabs {
            objectName: "sideSwitch"
            items: [{ value: 0, title: "I owe", count: promises.mineCount },
                    { value: 1, title: "Owed to me", count: promises.theirsCount }]
            selection: promises.side
            onChosen: (value) => promises.side = value
        }
        MemoryEmpty { visible: promises.emptyText !== ""; text: promises.emptyText }
    }
    delegate: Item {
        Component.onCompleted: ListView.view.settle(this)
        id: entry
        required property string key
        required property var row
        width: ListView.view.width
        height: holder.rowHeight
        // A promise's row is many items: a screenful of them, made in one
        // frame (the scroll bar dragged, the done list opened under the
        // screen), holds it; each is made in a turn of the list's own.
        MadeInTurn {
            id: holder
            rowList: page.list
            key: entry.key
            kind: entry.row.kind
            standIn: entry.row.kind === "promise" ? 58 : 40
            x: page.columnX
            width: page.columnWidth
            sourceComponent: entry.row.kind === "section" ? section
                           : entry.row.kind === "doneLine" ? doneLine : promise
        }
        Component {
            id: section
            KitSection { title: entry.row.title }
        }
        Component {
            id: promise
            PromiseRow { promiseID: entry.row.id; showSource: true }
        }
        Component {
            id: doneLine
            Item {
                height: line.implicitHeight + 32
                Row {
                    id: line
                    activeFocusOnTab: true
                    objectName: "doneLine"
                    y: 26
                    spacing: 5
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Done · " + entry.row.count
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.inkFaint
                    }
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: entry.row.open ? "chevron.down" : "chevron.right"
                        size: 9
                        color: Theme.inkFaint
                    }
                    TapHandler { onTapped: promises.toggleDone() }
                }
            }
        }
    }
    AddVaultDialog {}
}
