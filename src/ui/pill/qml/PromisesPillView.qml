import QtQuick
import QtQuick.Layouts
import Pelko

// The due promises: how many, the first three with "Later" and "Done", and
// a way to the Today page. Read live from the memory.
Column {
    id: page
    required property PillViewModel pill
    required property var band

    PromisesPageModel {
        id: promises
        ids: page.band.ids
    }

    PillHeader {
        width: page.width
        symbol: "checklist"
        symbolTint: Theme.pillWarn
        title: promises.title
        PillButton {
            objectName: "openTodayButton"
            anchors.verticalCenter: parent.verticalCenter
            text: "Open Today"
            kind: "ghost"
            small: true
            onClicked: page.pill.openPromises()
        }
        Item { width: 6; height: 1 }
        PillMarkAndClose { pill: page.pill; anchors.verticalCenter: parent.verticalCenter }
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
                model: promises.rows
                Item {
                    id: promise
                    required property var row
                    width: rows.width
                    implicitHeight: line.implicitHeight + 18
                    PillHairline { anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top }
                    RowLayout {
                        id: line
                        anchors.fill: parent
                        anchors.topMargin: 9
                        anchors.bottomMargin: 9
                        spacing: 12
                        Column {
                            spacing: 2
                            Layout.fillWidth: true
                            Text {
                                width: parent.width
                                text: promise.row.text
                                textFormat: Text.PlainText
                                font: PillFont.label
                                color: Theme.pillText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                text: promise.row.detail
                                textFormat: Text.PlainText
                                font.pixelSize: 12  // 11.5, rounded as the pill's fonts are
                                color: promise.row.overdue ? Theme.pillWarn : Theme.pillTextDim
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                        }
                        PillButton {
                            objectName: "later-" + promise.row.id
                            text: "Later"
                            kind: "ghost"
                            small: true
                            help: "Snooze until tomorrow"
                            onClicked: page.pill.completeLater(promise.row.id)
                        }
                        PillButton {
                            objectName: "done-" + promise.row.id
                            text: "Done"
                            kind: "quiet"
                            small: true
                            onClicked: page.pill.completePromise(promise.row.id)
                        }
                    }
                }
            }
        }
    }
}
