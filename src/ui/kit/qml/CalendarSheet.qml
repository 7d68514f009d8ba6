import QtQuick
import QtQuick.Controls
import Pelko

// Checks an event before it goes into the user's own calendar: title, day
// and time, length, attendees, clashes, the invitation mail. Everything shown
// comes from `model` (CalendarSheetModel); Escape cancels, Return adds.
Rectangle {
    id: sheet
    property var model
    color: Theme.paper
    width: 520
    implicitWidth: 520
    implicitHeight: column.implicitHeight + 48

    Shortcut { sequence: "Escape"; enabled: !dateField.picking; onActivated: sheet.model.cancel() }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.model.canAdd && !dateField.picking
        onActivated: sheet.add()
    }
    // Return comes here before the field with the keyboard sees it: a time
    // typed in a box and not yet taken is handed on first.
    function add() {
        TextCommits.commitAll(sheet)
        sheet.model.add()
    }

    Column {
        id: column
        x: 24
        y: 24
        width: sheet.width - 48
        spacing: 16

        Row {
            spacing: 12
            SheetAppIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: "default:webcal:calendar"
                symbol: "calendar.badge.plus"
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    text: "Add to Calendar"
                    color: Theme.ink
                    font.pixelSize: 20
                    font.bold: true
                }
                Text {
                    text: "Corvalint Bar adds it to your own calendar. It doesn't send invites."
                    color: Theme.inkDim
                    font.pixelSize: 13
                }
            }
        }
        CardFrame {
            width: parent.width
            spacing: 12
            TextField {
                objectName: "eventTitleField"
                width: parent.width
                placeholderText: "Title"
                font.pixelSize: 14
                text: sheet.model.title
                onTextEdited: sheet.model.title = text
            }
            Row {
                spacing: 12
                DateTimeField {
                    id: dateField
                    anchors.verticalCenter: parent.verticalCenter
                    model: sheet.model
                }
                ComboBox {
                    objectName: "lengthBox"
                    anchors.verticalCenter: parent.verticalCenter
                    model: sheet.model.lengthChoices
                    displayText: sheet.model.minutes + " min"
                    currentIndex: sheet.model.lengthChoices.indexOf(sheet.model.minutes)
                    delegate: ItemDelegate {
                        required property var modelData
                        text: modelData + " min"
                    }
                    onActivated: (index) => sheet.model.minutes = sheet.model.lengthChoices[index]
                }
            }
            SheetNotice {
                visible: sheet.model.showsAttendees
                symbol: "person.2"
                text: sheet.model.attendees
                color: Theme.inkDim
                maxWidth: parent.width
            }
        }
        SheetNotice {
            objectName: "clashLine"
            visible: sheet.model.clashText !== ""
            text: sheet.model.clashText
            maxWidth: column.width
        }
        SheetNotice {
            visible: sheet.model.error !== ""
            text: sheet.model.error
            maxWidth: column.width
        }
        Item {
            width: parent.width
            implicitHeight: Math.max(emailBox.implicitHeight, buttons.implicitHeight)
            CheckBox {
                id: emailBox
                anchors.verticalCenter: parent.verticalCenter
                visible: sheet.model.showsEmailThem
                text: "Then email them the time"
                font.pixelSize: 13
                checked: sheet.model.emailThem
                onToggled: sheet.model.emailThem = checked
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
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
                    onClicked: sheet.add()
                }
            }
        }
    }
}
