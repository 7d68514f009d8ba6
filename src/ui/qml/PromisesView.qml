import QtQuick
import Pelko

// The Promises page: one side at a time ("I owe", "Owed to me"), its open
// promises by urgency, and its done ones behind the "Done" line.
KitPage {
    id: page
    objectName: "promisesView"
    PromisesViewModel { id: promises }
    readonly property alias model: promises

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
    Repeater {
        model: promises.groups
        Column {
            width: parent.width
            KitSection { width: parent.width; title: modelData.title }
            Repeater {
                model: modelData.ids
                PromiseRow { promiseID: modelData; showSource: true }
            }
        }
    }
    Item {
        visible: promises.doneCount > 0
        width: parent.width
        height: doneLine.implicitHeight + 32
        Row {
            id: doneLine
            objectName: "doneLine"
            y: 26
            spacing: 5
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Done · " + promises.doneCount
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.inkFaint
            }
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: promises.showDone ? "chevron.down" : "chevron.right"
                size: 9
                color: Theme.inkFaint
            }
            TapHandler { onTapped: promises.toggleDone() }
        }
    }
    Repeater {
        model: promises.showDone && promises.doneCount > 0 ? promises.doneIDs : []
        PromiseRow { promiseID: modelData; showSource: true }
    }
    AddVaultDialog {}
}
