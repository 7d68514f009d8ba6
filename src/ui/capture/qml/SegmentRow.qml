import QtQuick
import QtQuick.Controls
import Pelko

// A saved transcript line in full: a playing bar at the edge, the speaker, the
// time as a capsule that plays from the line (when the capture has audio), and
// the line's selectable text with search terms marked.
Item {
    id: row
    property var segment   // {id, speaker, time, html}
    property bool isPlaying: false
    property bool isFlashed: false
    property bool canPlay: false
    readonly property bool hover: hoverArea.hovered
    signal play()

    implicitHeight: column.implicitHeight + 14

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        radius: 8
        color: row.isFlashed ? Qt.rgba(1, 0.8, 0, 0.18)
             : row.isPlaying ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.06) : "transparent"
        Behavior on color { enabled: row.isPlaying; ColorAnimation { duration: Theme.quickDuration } }
    }
    HoverHandler { id: hoverArea }

    Rectangle {
        objectName: "playingBar"
        x: 0
        y: 7
        width: 3
        height: row.height - 14
        radius: 1.5
        color: row.isPlaying ? Theme.accent : "transparent"
    }

    Column {
        id: column
        x: 14
        y: 7
        width: row.width - x - 8
        spacing: 4

        Row {
            spacing: 8
            height: Math.max(speakerText.implicitHeight, capsule.visible ? capsule.height : 0)
            Text {
                textFormat: Text.PlainText
                id: speakerText
                anchors.verticalCenter: parent.verticalCenter
                text: row.segment.speaker
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: row.segment.speaker === "Me" ? Theme.ink : Theme.inkDim
            }
            AbstractButton {
                id: capsule
                objectName: "playCapsule"
                readonly property string tip: "Play from here"
                readonly property bool lit: row.hover || row.isPlaying
                readonly property color ink: lit ? Theme.accent
                                                 : Qt.rgba(Theme.inkDim.r, Theme.inkDim.g, Theme.inkDim.b, 0.7)
                visible: row.canPlay
                anchors.verticalCenter: parent.verticalCenter
                hoverEnabled: true
                implicitWidth: capsuleRow.implicitWidth + 12
                implicitHeight: capsuleRow.implicitHeight + 4
                background: Rectangle {
                    radius: height / 2
                    color: row.hover ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1) : "transparent"
                }
                contentItem: Item {
                    Row {
                        id: capsuleRow
                        anchors.centerIn: parent
                        spacing: 4
                        Symbol {
                            objectName: "playGlyph"
                            anchors.verticalCenter: parent.verticalCenter
                            name: row.isPlaying ? "speaker.wave.2.fill" : "play.fill"
                            color: capsule.ink
                            size: 9
                            opacity: capsule.lit ? 1 : 0
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.segment.time
                            font.pixelSize: 12
                            color: capsule.ink
                        }
                    }
                }
                ToolTipText { shown: capsule.hovered; text: capsule.tip; delay: 600 }
                onClicked: row.play()
            }
            Text {
                textFormat: Text.PlainText
                objectName: "plainTime"
                visible: !row.canPlay
                anchors.verticalCenter: parent.verticalCenter
                text: row.segment.time
                font.pixelSize: 12
                color: Theme.inkFaint
            }
        }
        StruckText {
            objectName: "lineText"
            width: column.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.RichText
            text: row.segment.html
            font.pixelSize: 15
            color: Theme.ink
        }
    }
}
