import QtQuick
import Pelko

// Three steps that explain the app to a new user, and where the files live.
Rectangle {
    id: card
    objectName: "howItWorks"
    property string libraryPath: SharedViews.libraryFolder
    implicitHeight: column.implicitHeight + 40
    radius: 14
    color: "transparent"
    border.width: 1
    border.color: Theme.inkLine

    Column {
        id: column
        x: 20; y: 20
        width: card.width - 40
        spacing: 16
        Text {
            text: "How Corvalint Bar works"
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.Medium
            font.family: "serif"
            color: Theme.ink
        }
        // Three equal steps side by side, aligned at their tops; each text
        // wraps at its step's width, so the row is as tall as its longest text.
        Row {
            id: steps
            objectName: "howSteps"
            width: parent.width
            spacing: 18
            readonly property real stepWidth: (width - 2 * spacing) / 3
            Repeater {
                model: [
                    { title: "Record", text: "Ctrl+Alt+B records a call. Ctrl+Alt+N saves a thought. Ctrl+Alt+S grabs part of the screen." },
                    { title: "Remember", text: "Corvalint Bar files the people, projects, promises and ideas for you." },
                    { title: "Hand off", text: "Turn a meeting or note into notes, content, a follow-up email, or tasks in your apps." }
                ]
                Column {
                    required property var modelData
                    required property int index
                    width: steps.stepWidth
                    spacing: 6
                    Row {
                        spacing: 8
                        Rectangle {
                            width: 20; height: 20; radius: 10
                            color: "black"
                            Text {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: String(index + 1)
                                color: "white"
                                font.pixelSize: 11
                                font.bold: true
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.title
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.ink
                        }
                    }
                    Text {
                        width: parent.width
                        text: modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Theme.inkDim
                    }
                }
            }
        }
        Row {
            spacing: 6
            Symbol { anchors.verticalCenter: parent.verticalCenter; name: "lock.open"; size: 12; color: Theme.inkDim }
            Text {
                text: "Everything is plain files in " + card.libraryPath + ". Nothing locks. Nothing expires."
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.inkDim
            }
        }
    }
}
