import QtQuick
import QtQuick.Controls
import Pelko

// A capture's transcript tied to the player: the full list with the player
// bar (and, while recording, a status row), or the compact list of a
// transcript card, filtered by the card's search. The model says what to
// show; this view draws it and scrolls when told.
Item {
    id: view
    property string folder
    property QtObject session: null     // the running CaptureSession of this capture, if any
    property bool compact: false
    property string query
    property bool scrolls: true
    readonly property TranscriptModel model: transcript
    readonly property QtObject app: typeof appModel !== "undefined" ? appModel : null

    implicitWidth: 560
    implicitHeight: scrolls ? 400 : flick.contentHeight + footer.implicitHeight

    TranscriptModel {
        id: transcript
        folder: view.folder
        session: view.session
        compact: view.compact
        query: view.query
        scrolls: view.scrolls
        onScrollToEnd: animated => Qt.callLater(flick.toEnd, animated)
        onScrollToLine: id => Qt.callLater(flick.centre, id)
    }
    Component.onCompleted: transcript.appeared()

    Connections {
        target: view.app
        ignoreUnknownSignals: true
        function onSessionChanged() { if (!view.app.recording) transcript.readSaved() }
        function onFinishingCaptureIDChanged() { if (view.app.finishingCaptureID === "") transcript.readSaved() }
    }

    // Only the rows on screen are made; a new final line adds one row.
    RowList {
        id: flick
        objectName: "lines"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: footer.top }
        readonly property real inner: width - (view.compact ? 20 : 0)
        rows: transcript.lineModel
        spacing: view.compact ? 8 : 6
        interactive: view.scrolls
        clip: view.scrolls
        boundsBehavior: Flickable.StopAtBounds
        // Without a scroll area of its own the list is as tall as its rows
        // (all made) and its host scrolls.
        implicitHeight: contentHeight
        ScrollBar.vertical: AppScrollBar { objectName: "pageScrollBar"; policy: view.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        NumberAnimation on contentY { id: glide; running: false; duration: 250; easing.type: Easing.InOutQuad }
        // Moves to where positionViewAtIndex puts a row, gliding there when
        // asked; row heights are known only near the screen, so the spot is
        // found by the list itself.
        function glideTo(place, animated) {
            glide.stop()
            const from = contentY
            place()
            const to = contentY
            if (!animated || from === to)
                return
            contentY = from
            glide.to = to
            glide.start()
        }
        function toEnd(animated) { glideTo(() => positionViewAtEnd(), animated) }
        function centre(id) {
            const index = transcript.lineModel.indexOf(id)
            if (index >= 0)
                glideTo(() => positionViewAtIndex(index, ListView.Center), true)
        }

        header: Item {
            width: flick.width
            height: (view.compact ? 12 : 18) + (empty.visible ? empty.height : 0)
            Text {
                textFormat: Text.PlainText
                id: empty
                objectName: "emptyText"
                visible: transcript.emptyText !== ""
                x: view.compact ? 10 : 0
                y: view.compact ? 12 : 18
                topPadding: view.compact ? 4 : 20
                width: flick.inner
                wrapMode: Text.Wrap
                text: transcript.emptyText
                font.pixelSize: view.compact ? 13 : 15
                color: view.compact ? Theme.inkFaint : Theme.inkDim
            }
        }
        delegate: Loader {
            Component.onCompleted: ListView.view.settle(this)
            required property var segment
            x: view.compact ? 10 : 0
            width: flick.inner
            sourceComponent: view.compact ? compactRow : fullRow
        }
        footer: Column {
            x: view.compact ? 10 : 0
            width: flick.inner
            topPadding: partials.count > 0 ? flick.spacing : 0
            bottomPadding: view.compact ? 12 : 18
            spacing: flick.spacing
            Repeater {
                id: partials
                model: transcript.partials
                Loader {
                    required property var modelData
                    width: parent.width
                    sourceComponent: view.compact ? compactPartial : fullPartial
                }
            }
            Item { objectName: "bottom"; width: 1; height: 1 }
        }
    }

    Component {
        id: fullRow
        SegmentRow {
            objectName: "row-" + segment.id
            segment: parent.segment
            isPlaying: transcript.playingID === segment.id
            isFlashed: transcript.flashedID === segment.id
            canPlay: transcript.canPlay
            onPlay: transcript.playFrom(segment.id)
        }
    }
    Component {
        id: compactRow
        CompactSegmentRow {
            objectName: "row-" + segment.id
            segment: parent.segment
            isPlaying: transcript.playingID === segment.id
            isFlashed: transcript.flashedID === segment.id
            canPlay: transcript.canPlay
            onPlay: transcript.playFrom(segment.id)
        }
    }
    Component {
        id: compactPartial
        CompactLine {
            speaker: parent.modelData.speaker
            text: "\u2026" + parent.modelData.text
            live: true
        }
    }
    Component {
        id: fullPartial
        Text {
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: parent.modelData.speaker + ": " + parent.modelData.text
            font.pixelSize: 15
            color: Theme.inkFaint
        }
    }

    Column {
        id: footer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }

        Rectangle {
            visible: playerBar.active
            width: parent.width
            height: 1
            color: Theme.inkLine
        }
        // Present only for a capture with audio: the bar loads its capture.
        Loader {
            id: playerBar
            active: transcript.canPlay && !view.compact
            width: parent.width
            sourceComponent: PlayerBar {
                objectName: "playerBar"
                folder: view.folder
            }
        }
        Rectangle {
            visible: status.visible
            width: parent.width
            height: 1
            color: Theme.inkLine
        }
        Item {
            id: status
            objectName: "listening"
            visible: transcript.live && !view.compact
            width: parent.width
            height: visible ? statusRow.implicitHeight + 24 : 0
            Row {
                id: statusRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Listening\u2026"
                    font.pixelSize: 13
                    color: Theme.inkDim
                }
                LevelBars {
                    anchors.verticalCenter: parent.verticalCenter
                    levels: transcript.levels
                    color: Theme.inkDim
                    barWidth: 2
                    maxHeight: 16
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                width: Math.min(implicitWidth, parent.width - statusRow.width - 16)
                visible: transcript.notice !== ""
                text: transcript.notice
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                color: Theme.warnText
            }
        }
    }
}
