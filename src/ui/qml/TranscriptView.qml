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
    implicitHeight: scrolls ? 400 : list.implicitHeight + footer.implicitHeight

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

    Flickable {
        id: flick
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: footer.top }
        contentWidth: width
        contentHeight: list.implicitHeight
        interactive: view.scrolls
        clip: view.scrolls
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: view.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        NumberAnimation on contentY { id: glide; running: false; duration: 250; easing.type: Easing.InOutQuad }
        function go(y, animated) {
            const target = Math.max(0, Math.min(y, contentHeight - height))
            glide.stop()
            if (animated) {
                glide.to = target
                glide.start()
            } else {
                contentY = target
            }
        }
        function toEnd(animated) { go(contentHeight - height, animated) }
        function centre(id) {
            for (let i = 0; i < rows.count; ++i) {
                const item = rows.itemAt(i)
                if (item && item.segment.id === id) {
                    go(list.y + item.y + item.height / 2 - height / 2, true)
                    return
                }
            }
        }

        Column {
            id: list
            objectName: "lines"
            width: flick.width
            topPadding: view.compact ? 12 : 18
            bottomPadding: view.compact ? 12 : 18
            leftPadding: view.compact ? 10 : 0
            rightPadding: view.compact ? 10 : 0
            spacing: view.compact ? 8 : 6

            Text {
                objectName: "emptyText"
                visible: transcript.emptyText !== ""
                topPadding: view.compact ? 4 : 20
                width: list.width - list.leftPadding - list.rightPadding
                wrapMode: Text.Wrap
                text: transcript.emptyText
                font.pixelSize: view.compact ? 13 : 15
                color: view.compact ? Theme.inkFaint : Theme.inkDim
            }
            Repeater {
                id: rows
                model: transcript.rows
                Loader {
                    required property var modelData
                    readonly property var segment: modelData
                    width: list.width - list.leftPadding - list.rightPadding
                    sourceComponent: view.compact ? compactRow : fullRow
                }
            }
            Repeater {
                model: transcript.partials
                Loader {
                    required property var modelData
                    width: list.width - list.leftPadding - list.rightPadding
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
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                width: Math.min(implicitWidth, parent.width - statusRow.width - 16)
                visible: transcript.notice !== ""
                text: transcript.notice
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                color: "orange"
            }
        }
    }
}
