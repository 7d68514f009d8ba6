import QtQuick
import QtQuick.Controls
import Pelko

// The page of a meeting-prep capture: what the meeting is and when, who
// attends (each a chip that opens the person's page when the memory knows
// them), the brief, and while nothing records, "Start recording".
Item {
    id: page
    property string captureID
    property bool scrolls: true
    readonly property alias model: prep

    PrepDetailModel {
        id: prep
        captureID: page.captureID
    }

    Scrolling {
        anchors.fill: parent
        enabled: page.scrolls

        Column {
            id: content
            x: 32
            y: 32
            width: page.width - 64
            bottomPadding: 32

            Item {
                width: parent.width
                height: Math.max(heading.implicitHeight, startButton.visible ? startButton.implicitHeight : 0)
                Column {
                    id: heading
                    anchors { left: parent.left; right: startButton.visible ? startButton.left : parent.right; rightMargin: 16 }
                    spacing: 4
                    Text {
                        text: "MEETING PREP"
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.5
                        color: Theme.inkDim
                    }
                    Text {
                        objectName: "prepTitle"
                        width: parent.width
                        text: prep.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 28
                        font.bold: true
                        color: Theme.ink
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "prepSubtitle"
                        text: prep.subtitle
                        font.pixelSize: 14
                        color: Theme.inkDim
                    }
                }
                Button {
                    id: startButton
                    objectName: "startRecording"
                    anchors { right: parent.right; top: parent.top }
                    visible: prep.canRecord
                    highlighted: true
                    padding: 10
                    leftPadding: 14
                    rightPadding: 16
                    contentItem: Row {
                        spacing: 7
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "record.circle"
                            size: 15
                            color: "white"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Start recording"
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            color: "white"
                        }
                    }
                    background: Rectangle {
                        radius: 8
                        color: startButton.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent
                    }
                    onClicked: prep.startRecording()
                    ToolTipText { shown: startButton.hovered; text: "Record the call. It's linked to this meeting." }
                }
            }

            Item { width: 1; height: chips.visible ? 14 : 0 }
            Row {
                id: chips
                objectName: "attendees"
                visible: prep.attendees.length > 0
                spacing: 8
                Repeater {
                    model: prep.attendees
                    AttendeeChip {
                        required property var modelData
                        required property int index
                        objectName: "attendee-" + index
                        name: modelData.name
                        help: modelData.help
                        enabled: modelData.known
                        onClicked: prep.openAttendee(index)
                    }
                }
            }

            Item { width: 1; height: 18 }
            Rectangle { width: parent.width; height: 1; color: Theme.inkLine }
            Item { width: 1; height: 18 }

            MarkdownText {
                objectName: "brief"
                visible: prep.brief !== ""
                width: parent.width
                markdown: prep.brief
            }
            Text {
                objectName: "noBrief"
                visible: prep.brief === ""
                text: "No brief yet."
                font.pixelSize: 14
                color: Theme.inkDim
            }
        }
    }

    component AttendeeChip: Rectangle {
        id: chip
        property string name
        property string help
        signal clicked()
        activeFocusOnTab: true
        implicitWidth: chipRow.implicitWidth + 20
        implicitHeight: chipRow.implicitHeight + 10
        width: implicitWidth
        height: implicitHeight
        radius: height / 2
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, chipArea.containsMouse && chip.enabled ? 0.1 : 0.06)
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Avatar {
                anchors.verticalCenter: parent.verticalCenter
                name: chip.name
                size: 18
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.name
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Theme.ink
            }
        }
        MouseArea {
            id: chipArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: if (chip.enabled) chip.clicked()
        }
        ToolTipText { shown: chipArea.containsMouse; text: chip.help }
    }
}
