import QtQuick
import QtQuick.Controls
import Pelko

// The floating transcript of a meeting's note page. While the meeting is
// recorded: the growing transcript, a "Live" badge, the consent line to copy,
// the sources and "Stop & enhance". Afterwards: the saved transcript and the
// player. Both can search and copy the transcript. Its view state starts
// afresh each time the page shows it.
Item {
    id: card
    property var note                 // the page's CaptureNoteModel
    property bool live: false
    property bool scrolls: true
    signal closeRequested()
    // "Stop & enhance" was pressed (the card has already asked to stop).
    signal stopAndEnhance()

    property bool searching: false
    property string query
    property bool copied: false
    property bool consentCopied: false
    property bool stopping: false
    readonly property alias audio: audioModel

    implicitWidth: 420
    implicitHeight: 390
    width: implicitWidth
    height: implicitHeight

    NoteAudioModel {
        id: audioModel
        captureID: card.note ? card.note.captureID : ""
    }

    function closeSearch() {
        searching = false
        query = ""
    }

    Keys.onEscapePressed: card.closeRequested()

    // The card lies over the notes: a press on its empty parts stays here.
    PressGuard {}
    SoftShadow {
        anchors.fill: parent
        radius: 16
        blur: 25
        offsetY: 9
        strength: 0.14
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 16
        color: Theme.paper
        clip: true

        Column {
            anchors.fill: parent

            // --- Header -------------------------------------------------
            Item {
                width: parent.width
                height: 42
                Row {
                    anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                    spacing: 8
                    visible: !card.searching
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Transcript"
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: Theme.ink
                    }
                    Rectangle {
                        objectName: "liveBadge"
                        visible: card.live
                        anchors.verticalCenter: parent.verticalCenter
                        width: badge.implicitWidth + 16
                        height: 20
                        radius: height / 2
                        color: Qt.rgba(0, 0, 0, 0.045)
                        Row {
                            id: badge
                            anchors.centerIn: parent
                            spacing: 5
                            RecordDot { size: 6; anchors.verticalCenter: parent.verticalCenter; visible: card.live }
                            Text {
                                text: "Live"
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: Theme.inkDim
                            }
                        }
                    }
                }
                Row {
                    anchors { left: parent.left; leftMargin: 16; right: buttons.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
                    spacing: 8
                    visible: card.searching
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "magnifyingglass"
                        size: 11
                        color: Theme.inkFaint
                    }
                    TextField {
                        id: searchField
                        objectName: "searchField"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 19
                        placeholderText: "Search the transcript"
                        text: card.query
                        onTextEdited: card.query = text
                        font.pixelSize: 13
                        color: Theme.ink
                        leftPadding: 0
                        rightPadding: 0
                        background: null
                        Keys.onEscapePressed: event => {
                            card.closeSearch()
                            event.accepted = true
                        }
                    }
                }
                Row {
                    id: buttons
                    anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                    spacing: 8
                    NoteIconButton {
                        objectName: "consentButton"
                        visible: card.live
                        symbol: card.consentCopied ? "checkmark" : "person.wave.2"
                        help: "Copy the line that tells everyone you're taking notes"
                        onClicked: {
                            audioModel.copyConsentLine()
                            card.consentCopied = true
                        }
                    }
                    NoteIconButton {
                        objectName: "searchButton"
                        symbol: card.searching ? "xmark.circle.fill" : "magnifyingglass"
                        help: card.searching ? "Clear the search" : "Search the transcript"
                        onClicked: {
                            if (card.searching) {
                                card.closeSearch()
                            } else {
                                card.searching = true
                                searchField.forceActiveFocus()
                            }
                        }
                    }
                    NoteIconButton {
                        objectName: "copyButton"
                        symbol: card.copied ? "checkmark" : "doc.on.doc"
                        help: "Copy the transcript"
                        onClicked: {
                            audioModel.copyTranscript()
                            card.copied = true
                        }
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.inkLine }

            // --- The transcript -----------------------------------------
            Item {
                width: parent.width
                height: 300
                clip: true
                TranscriptView {
                    objectName: "cardTranscript"
                    anchors.fill: parent
                    folder: audioModel.folder
                    session: card.live ? audioModel.session : null
                    compact: true
                    query: card.query
                    scrolls: card.scrolls
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.inkLine }

            // --- Footer -------------------------------------------------
            Item {
                width: parent.width
                height: 46
                Item {
                    objectName: "liveFooter"
                    anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
                    visible: card.live
                    Text {
                        textFormat: Text.PlainText
                        objectName: "sourceLabel"
                        anchors { left: parent.left; right: stopButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        text: audioModel.sourceLabel
                        font.pixelSize: 12
                        color: Theme.inkFaint
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    NoteInkButton {
                        id: stopButton
                        objectName: "stopButton"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        small: true
                        title: card.stopping ? "Stopping\u2026" : "Stop & enhance"
                        enabled: !card.stopping
                        onClicked: {
                            card.stopping = true
                            audioModel.stopRecording()
                            card.stopAndEnhance()
                        }
                        ToolTipText { shown: stopButton.hover; text: "Stop recording and enhance your notes with the transcript" }
                    }
                }
                Loader {
                    objectName: "playerFooter"
                    anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
                    active: !card.live && audioModel.hasAudio
                    sourceComponent: PlayerBar {
                        objectName: "cardPlayer"
                        folder: audioModel.folder
                        compact: true
                    }
                }
                Text {
                    objectName: "noRecording"
                    anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                    visible: !card.live && !audioModel.hasAudio
                    text: "No recording kept for this note"
                    font.pixelSize: 12
                    color: Theme.inkFaint
                }
            }
        }
    }
    // The outline, inside the shape.
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: Theme.inkLine
        antialiasing: true
    }
}
