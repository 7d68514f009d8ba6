import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// One promise: tick it, see who and where from, snooze your own (hover),
// nudge somebody who owes you (hover), and its state tag.
HomeRowFrame {
    id: row
    property string promiseID
    property bool showSource: false
    objectName: "promise-" + promiseID
    width: parent ? parent.width : 400

    PromiseRowModel { id: model; promiseID: row.promiseID; showSource: row.showSource }

    RowLayout {
        width: row.width
        spacing: 12
        Item {
            objectName: "toggle"
            implicitWidth: 18
            implicitHeight: 18
            Rectangle {
                anchors.centerIn: parent
                visible: !model.done
                width: 16; height: 16; radius: 8
                color: "transparent"
                border.width: 1.5
                border.color: PageKit.ink4
            }
            Symbol { anchors.centerIn: parent; visible: model.done; name: "checkmark.circle.fill"; size: 16; color: Theme.ready }
            MouseArea { id: toggleArea; anchors.fill: parent; hoverEnabled: true; onClicked: model.toggle() }
            ToolTipText { shown: toggleArea.containsMouse; text: model.done ? "Mark as not done" : "Mark as done" }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                text: model.text
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                font.strikeout: model.done
                color: model.done ? Theme.inkFaint : Theme.ink
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Row {
                spacing: 4
                Text {
                    objectName: "personTag"
                    visible: model.personText !== ""
                    text: model.personText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.inkDim
                    opacity: model.personEnabled ? 1 : 0.6
                    MouseArea {
                        id: personArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: model.personEnabled
                        onClicked: model.openPerson()
                    }
                    ToolTipText { shown: personArea.containsMouse; text: model.personTooltip }
                }
                Text {
                    visible: model.showsSource && model.personText !== ""
                    text: "·"
                    font.pixelSize: 12
                    color: Theme.inkDim
                }
                Text {
                    objectName: "sourceLink"
                    visible: model.showsSource
                    text: model.sourceText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.inkDim
                    opacity: model.sourceEnabled ? 1 : 0.6
                    MouseArea {
                        id: sourceArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: model.sourceEnabled
                        onClicked: model.openSource()
                    }
                    ToolTipText { shown: sourceArea.containsMouse; text: model.sourceTooltip }
                }
            }
        }
        Item {
            objectName: "actions"
            visible: !model.done
            opacity: row.hover ? 1 : 0
            enabled: row.hover
            implicitWidth: 22
            implicitHeight: 22
            Symbol {
                anchors.centerIn: parent
                name: model.mine ? "moon.zzz" : "envelope"
                size: 12
                color: Theme.inkDim
            }
            MouseArea {
                id: actionArea
                objectName: model.mine ? "snoozeButton" : "nudgeButton"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: model.mine ? snoozeMenu.popup() : model.nudge()
            }
            ToolTipText {
                shown: actionArea.containsMouse
                text: model.mine ? "Snooze: hide from reminders for a while" : "Nudge: draft a friendly follow-up email"
            }
            Menu {
                id: snoozeMenu
                MenuItem { text: "Tomorrow"; onTriggered: model.snooze(1) }
                MenuItem { text: "In 3 days"; onTriggered: model.snooze(3) }
                MenuItem { text: "Next week"; onTriggered: model.snooze(7) }
            }
        }
        HomeTag {
            objectName: "stateTag"
            visible: model.tagText !== ""
            text: model.tagText
            tone: model.tagTone
        }
    }
}
