import QtQuick
import Pelko

// Stand-in until the real card lands.
Rectangle {
    id: card
    property var note
    property bool live: false
    signal closeRequested()
    signal stopAndEnhance()
    objectName: "transcriptCard"
    implicitWidth: 420
    implicitHeight: 390
    radius: 16
    color: Theme.paper
    border.width: 1
    border.color: Theme.inkLine
    Text { x: 16; y: 12; text: "Transcript"; color: Theme.ink }
}
