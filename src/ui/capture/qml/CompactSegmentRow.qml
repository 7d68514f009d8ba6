import QtQuick
import QtQuick.Controls
import Pelko

// A saved transcript line in the compact transcript: a click anywhere plays
// from it when the capture has audio, and its text stays selectable (a drag
// over it selects, and plays nothing); the time shows while the pointer is
// over a playable row or while the line plays.
Rectangle {
    id: row
    activeFocusOnTab: true
    property var segment   // {id, speaker, time, html}
    property bool isPlaying: false
    property bool isFlashed: false
    property bool canPlay: false
    readonly property bool hover: hoverArea.hovered
    readonly property string tip: canPlay ? "Play from here" : ""
    signal play()

    implicitHeight: content.implicitHeight + 6
    radius: 7
    color: isFlashed ? Qt.rgba(1, 0.8, 0, 0.18)
         : isPlaying ? Qt.rgba(0, 0, 0, 0.05)
         : canPlay && hover ? Qt.rgba(0, 0, 0, 0.03) : "transparent"
    Behavior on color { enabled: row.isPlaying; ColorAnimation { duration: Theme.quickDuration } }

    CompactLine {
        id: content
        x: 6
        y: 3
        width: row.width - 12
        speaker: row.segment.speaker
        text: row.segment.html
        live: false
        time: row.canPlay && (row.hover || row.isPlaying) ? row.segment.time : ""
        tappable: row.canPlay
        onTapped: row.play()
    }
    HoverHandler {
        id: hoverArea
        cursorShape: row.canPlay ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    // A click beside the text (the text has its own, see CompactLine); a
    // drag over the text selects and plays nothing.
    TapHandler {
        enabled: row.canPlay
        onTapped: row.play()
    }
    ToolTipText { shown: tip !== "" && hover; text: tip; delay: 600 }
}
