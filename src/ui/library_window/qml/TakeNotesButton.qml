import QtQuick
import QtQuick.Controls
import Pelko

// "New note" at the trailing end of the top bar: starts recording a new note
// and opens it; greyed out while something records.
Item {
    id: button
    activeFocusOnTab: true
    objectName: "takeNotesButton"
    readonly property bool recording: LibraryViewModel.recording
    readonly property bool hovered: hover.hovered

    implicitWidth: label.implicitWidth + 26
    implicitHeight: 28
    opacity: recording ? 0.4 : 1

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, hover.hovered && !button.recording ? 0.16 : 0.1)
    }
    Row {
        id: label
        anchors.centerIn: parent
        spacing: 6
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "waveform"
            size: 12
            color: Theme.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "New note"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.accent
        }
    }
    HoverHandler { id: hover }
    TapHandler {
        enabled: !button.recording
        onTapped: LibraryViewModel.newNote()
    }
    ToolTipText { shown: hover.hovered; text: LibraryViewModel.newNoteHelp; delay: 600 }
}
