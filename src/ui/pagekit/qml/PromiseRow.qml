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

    PromiseRowModel { id: promise; promiseID: row.promiseID; showSource: row.showSource }

    RowLayout {
        width: row.width
        spacing: 12
        Item {
            // "doneToggle" on a done promise, so a click meant to untick finds it.
            objectName: promise.done ? "doneToggle" : "toggle"
            implicitWidth: 18
            implicitHeight: 18
            Rectangle {
                anchors.centerIn: parent
                visible: !promise.done
                width: 16; height: 16; radius: 8
                color: "transparent"
                border.width: 1.5
                border.color: PageKit.ink4
            }
            Symbol { anchors.centerIn: parent; visible: promise.done; name: "checkmark.circle.fill"; size: 16; color: Theme.ready }
            MouseArea { activeFocusOnTab: true; id: toggleArea; anchors.fill: parent; hoverEnabled: true; onClicked: promise.toggle() }
            ToolTipText { shown: toggleArea.containsMouse; text: promise.done ? "Mark as not done" : "Mark as done" }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                id: promiseText
                objectName: "promiseText"
                width: parent.width
                text: promise.text
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: promise.done ? Theme.inkFaint : Theme.ink
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                // A done promise is struck through by lines of its own, not
                // font.strikeout (see StruckText.qml): one per laid-out line.
                // The lines are noted, and their items made, for a done
                // promise alone: a list of open ones makes its rows without
                // them (the text is laid out again as the promise is ticked).
                property var lines: []
                property var laying: []
                onLineLaidOut: (line) => {
                    if (!promise.done)
                        return
                    if (line.number === 0)
                        laying = []
                    laying.push({ y: line.y, w: Math.min(line.implicitWidth, width), h: line.height })
                    if (line.isLast || line.number + 1 >= maximumLineCount)
                        lines = laying
                }
                // Laid out again when ticked or unticked, not as it is made:
                // the handler also fires while the row is being made (for a
                // done promise `struck` turns true as its binding first takes
                // the promise's state), before the text's first layout, which
                // comes as it is completed and notes the lines itself.
                readonly property bool struck: promise.done
                property bool made: false
                Component.onCompleted: made = true
                onStruckChanged: {
                    if (!made)
                        return
                    lines = []
                    if (struck)
                        forceLayout()
                }
                Loader {
                    active: promise.done
                    sourceComponent: Item {
                        FontMetrics { id: promiseMetrics; font: promiseText.font }
                        Repeater {
                            model: promiseText.lines
                            Rectangle {
                                required property var modelData
                                objectName: "strike"
                                width: modelData.w
                                height: Math.max(1, Math.round(promiseMetrics.lineWidth))
                                y: Math.round(modelData.y + promiseMetrics.ascent - promiseMetrics.strikeOutPosition - height / 2)
                                color: promiseText.color
                            }
                        }
                    }
                }
            }
            Row {
                spacing: 4
                Text {
                    objectName: "personTag"
                    visible: promise.personText !== ""
                    text: promise.personText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.inkDim
                    opacity: promise.personEnabled ? 1 : 0.6
                    // Hovered also when it opens nothing: its tip then shows
                    // the whole name; presses pass to the row.
                    MouseArea {
                        id: personArea
                        activeFocusOnTab: promise.personEnabled
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: promise.personEnabled ? Qt.LeftButton : Qt.NoButton
                        onClicked: promise.openPerson()
                    }
                    ToolTipText { shown: personArea.containsMouse; text: promise.personTooltip }
                }
                Text {
                    visible: promise.showsSource && promise.personText !== ""
                    text: "·"
                    font.pixelSize: 12
                    color: Theme.inkDim
                }
                Text {
                    objectName: "sourceLink"
                    visible: promise.showsSource
                    text: promise.sourceText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.inkDim
                    opacity: promise.sourceEnabled ? 1 : 0.6
                    MouseArea {
                        id: sourceArea
                        activeFocusOnTab: true
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: promise.sourceEnabled
                        onClicked: promise.openSource()
                    }
                    ToolTipText { shown: sourceArea.containsMouse; text: promise.sourceTooltip }
                }
            }
        }
        // Snooze (own promises) or nudge (owed to the user): shown while the
        // pointer or the keyboard is on the row, and made only then, so a
        // screenful of rows is made without a button and tip each. (The
        // menu is the row's: it stays open as the pointer leaves the row.)
        Loader {
            objectName: "actions"
            visible: !promise.done
            active: row.hover && !promise.done
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            sourceComponent: Item {
                implicitWidth: 22
                implicitHeight: 22
                Symbol {
                    anchors.centerIn: parent
                    name: promise.mine ? "moon.zzz" : "envelope"
                    size: 12
                    color: Theme.inkDim
                }
                MouseArea {
                    id: actionArea
                    activeFocusOnTab: true
                    objectName: promise.mine ? "snoozeButton" : "nudgeButton"
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: promise.mine ? snoozeMenu.popup() : promise.nudge()
                }
                ToolTipText {
                    shown: actionArea.containsMouse
                    text: promise.mine ? "Snooze: hide from reminders for a while" : "Nudge: draft a friendly follow-up email"
                }
            }
        }
        HomeTag {
            objectName: "stateTag"
            visible: promise.tagText !== ""
            text: promise.tagText
            tone: promise.tagTone
        }
    }
    LazyMenu {
        id: snoozeMenu
        Menu {
            objectName: "snoozeMenu"
            MenuItem { objectName: "snoozeTomorrow"; text: "Tomorrow"; onTriggered: promise.snooze(1) }
            MenuItem { text: "In 3 days"; onTriggered: promise.snooze(3) }
            MenuItem { text: "Next week"; onTriggered: promise.snooze(7) }
        }
    }
}
