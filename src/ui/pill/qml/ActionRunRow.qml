import QtQuick
import QtQuick.Layouts
import Pelko

// One work-app action run, read live from the action queue: its status
// glyph, title and detail, "View" and, when something can be opened, "Open".
// A run the queue does not hold draws nothing.
Item {
    id: page
    required property PillViewModel pill
    required property var band

    ActionRunRowModel {
        id: run
        runID: page.band.runID
    }

    implicitHeight: run.exists ? 30 + 12 + 6 : 0
    visible: run.exists

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        height: 30
        spacing: 8
        Item {
            implicitWidth: 14
            implicitHeight: 14
            Symbol {
                anchors.centerIn: parent
                name: run.glyph
                color: run.tint
                size: 12
            }
        }
        Text {
            text: run.title
            textFormat: Text.PlainText
            font: PillFont.label
            color: Theme.pillText
            maximumLineCount: 1
            elide: Text.ElideRight
            // The title keeps its width; the detail gives way first.
            Layout.maximumWidth: Math.ceil(implicitWidth) + 1
            Layout.minimumWidth: Math.min(Math.ceil(implicitWidth) + 1, 240)
            Layout.fillWidth: true
        }
        Text {
            text: "· " + run.detail
            textFormat: Text.PlainText
            font: PillFont.body
            color: Theme.pillTextDim
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.maximumWidth: Math.ceil(implicitWidth) + 1
            Layout.fillWidth: true
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
        PillButton {
            objectName: "viewButton"
            text: "View"
            kind: "ghost"
            small: true
            onClicked: page.pill.openRun(page.band.runID)
        }
        PillButton {
            id: open
            objectName: "openButton"
            visible: run.canOpen
            text: "Open"
            kind: "primary"
            small: true
            onClicked: page.pill.openRunResult(page.band.runID)
        }
    }
}
