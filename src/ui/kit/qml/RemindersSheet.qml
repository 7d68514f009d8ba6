import QtQuick
import QtQuick.Controls
import Pelko

// Picks which action items become reminders. Everything shown comes from
// `model` (RemindersSheetModel); Escape cancels, Return adds.
Rectangle {
    id: sheet
    property var model
    color: Theme.paper
    width: 520
    implicitWidth: 520
    implicitHeight: column.implicitHeight + 48

    Shortcut { sequence: "Escape"; onActivated: sheet.model.cancel() }
    Shortcut { sequences: ["Return", "Enter"]; enabled: sheet.model.canAdd; onActivated: sheet.model.add() }

    Column {
        id: column
        x: 24
        y: 24
        width: sheet.width - 48
        spacing: 16

        Column {
            width: parent.width
            spacing: 4
            Text {
                text: "Add to Reminders"
                color: Theme.ink
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                width: parent.width
                text: "Your items are picked. Tick others if you want them too. They go into a \u201cCorvalint Bar\u201d list."
                color: Theme.inkDim
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
        CardFrame {
            width: parent.width
            spacing: 10
            Repeater {
                model: sheet.model.items
                CheckBox {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "reminderRow" + index
                    checked: modelData.include
                    onToggled: sheet.model.setIncluded(index, checked)
                    padding: 0
                    contentItem: Column {
                        leftPadding: row.indicator.width + 8
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            text: row.modelData.task
                            color: Theme.ink
                            font.pixelSize: 14
                        }
                        Row {
                            spacing: 8
                            visible: row.modelData.owner !== "" || row.modelData.due !== ""
                            Text {
                                textFormat: Text.PlainText
                                visible: row.modelData.owner !== ""
                                text: row.modelData.owner
                                color: Theme.inkDim
                                font.pixelSize: 12
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: row.modelData.due !== ""
                                text: row.modelData.due
                                color: "#ff9f0a"
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }
        }
        SheetNotice {
            visible: sheet.model.error !== ""
            text: sheet.model.error
            maxWidth: column.width
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            EngineButton {
                kind: "quiet"
                text: "Cancel"
                onClicked: sheet.model.cancel()
            }
            EngineButton {
                objectName: "addButton"
                kind: "black"
                text: sheet.model.addTitle
                enabled: sheet.model.canAdd
                onClicked: sheet.model.add()
            }
        }
    }
}
