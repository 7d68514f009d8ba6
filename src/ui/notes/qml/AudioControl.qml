import QtQuick
import Pelko

// The audio capsule at the foot of a meeting's note page. While the meeting
// is recorded: the pulsing dot, the newest input levels and a stop button;
// afterwards a waveform and the length. Its main button opens and closes the
// transcript card; the chevron tells which way.
Item {
    id: control
    property var note                 // the page's CaptureNoteModel
    property bool cardOpen: false
    signal toggled()

    readonly property bool live: note ? note.live : false
    readonly property bool hover: mainArea.containsMouse
    readonly property alias audio: audioModel

    implicitWidth: row.implicitWidth
    implicitHeight: 52
    width: implicitWidth
    height: implicitHeight

    NoteAudioModel {
        id: audioModel
        captureID: control.note ? control.note.captureID : ""
    }

    SoftShadow {
        anchors.fill: parent
        radius: height / 2
        blur: 14
        offsetY: 5
        strength: 0.07
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: control.hover ? Qt.rgba(1, 1, 1, 0.98) : Theme.paper
        border.width: 1
        border.color: Theme.inkLine
        antialiasing: true
    }

    Row {
        id: row
        height: parent.height

        // The main button: the whole height of the capsule takes the click.
        Item {
            id: mainButton
            objectName: "audioToggle"
            readonly property string help: audioModel.helpFor(control.cardOpen, control.live)
            height: parent.height
            width: label.implicitWidth + 16 + (control.live ? 8 : 14)

            Row {
                id: label
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 9

                // Live: the dot in its ring, then the levels.
                Item {
                    visible: control.live
                    width: 14
                    height: 14
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: "transparent"
                        border.width: 1.5
                        border.color: Theme.ink
                        antialiasing: true
                    }
                    RecordDot {
                        anchors.centerIn: parent
                        size: 7
                        visible: control.live
                    }
                }
                LevelBars {
                    objectName: "levels"
                    visible: control.live
                    anchors.verticalCenter: parent.verticalCenter
                    levels: audioModel.levels
                    color: Theme.ink
                    barWidth: 2.5
                    maxHeight: 14
                }
                // Finished: a waveform and the length.
                Symbol {
                    visible: !control.live
                    anchors.verticalCenter: parent.verticalCenter
                    name: "waveform"
                    size: 12
                    color: Theme.inkDim
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "length"
                    visible: !control.live
                    anchors.verticalCenter: parent.verticalCenter
                    text: control.note ? control.note.lengthText : ""
                    font.pixelSize: 13
                    color: Theme.inkDim
                }
                Symbol {
                    objectName: "chevron"
                    anchors.verticalCenter: parent.verticalCenter
                    name: control.cardOpen ? "chevron.down" : "chevron.up"
                    size: 9
                    color: control.live ? Theme.ink : Theme.inkDim
                }
            }
            MouseArea {
                id: mainArea
                activeFocusOnTab: true
                anchors.fill: parent
                hoverEnabled: true
                onClicked: control.toggled()
            }
            ToolTipText { shown: mainArea.containsMouse; text: mainButton.help }
        }

        // Live: the stop button.
        Item {
            objectName: "stopRecording"
            visible: control.live
            width: visible ? 30 + 10 : 0
            height: parent.height
            Rectangle {
                id: disc
                width: 30
                height: 30
                anchors.verticalCenter: parent.verticalCenter
                radius: 15
                color: stopArea.containsMouse ? Qt.rgba(0, 0, 0, 0.05) : "transparent"
                Rectangle {
                    anchors.centerIn: parent
                    width: 11
                    height: 11
                    radius: 2.5
                    color: stopArea.containsMouse ? Theme.ink : Theme.inkDim
                    antialiasing: true
                }
                MouseArea {
                    id: stopArea
                    activeFocusOnTab: true
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: audioModel.stopRecording()
                }
                ToolTipText { shown: stopArea.containsMouse; text: audioModel.stopHelp }
            }
        }
    }
}
