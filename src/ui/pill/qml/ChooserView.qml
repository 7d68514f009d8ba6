import QtQuick
import Pelko

// After a capture was saved: run one of the first five hand-off engines on
// it, or keep it in the Library.
Column {
    id: page
    required property PillViewModel pill
    required property var band

    ChooserModel { id: chooser }

    PillHeader {
        width: page.width
        symbol: "checkmark"
        symbolTint: Theme.ready
        title: page.band.title
        detail: page.band.detail
        PillMarkAndClose { pill: page.pill }
    }
    Item {
        width: page.width
        implicitHeight: rows.implicitHeight + 6
        height: implicitHeight
        Column {
            id: rows
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            Repeater {
                model: chooser.engines
                ChoiceRow {
                    required property var modelData
                    objectName: "engine-" + modelData.id
                    width: rows.width
                    symbol: modelData.symbol
                    title: modelData.title
                    detail: modelData.detail
                    hasDetail: true
                    onChosen: page.pill.handOff(modelData.id, page.band.captureID)
                }
            }
            ChoiceRow {
                objectName: "keepButton"
                width: rows.width
                symbol: "folder"
                title: "Keep it in your Library"
                onChosen: page.pill.keepInLibrary(page.band.captureID)
            }
        }
    }
}
