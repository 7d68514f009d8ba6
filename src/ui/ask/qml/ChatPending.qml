import QtQuick
import QtQuick.Controls
import Pelko

// The end of a conversation: the question in flight with its Stop button,
// or the thread's last failure (ChatTurnsModel `rows`).
Column {
    id: pending
    property ChatTurnsModel rows
    property bool compact: false
    visible: rows !== null && (rows.pending || rows.error !== "")
    spacing: compact ? 14 : 30

    Column {
        objectName: "pendingBlock"
        visible: pending.rows.pending
        width: pending.width
        spacing: 10
        MyMessage {
            width: parent.width
            text: pending.rows.pendingQuestion
            engine: pending.rows.pendingEngine
            compact: pending.compact
        }
        Row {
            leftPadding: pending.compact ? 0 : 32
            spacing: 10
            PelkoMark {
                anchors.verticalCenter: parent.verticalCenter
                spinning: pending.rows.pending
                size: pending.compact ? 11 : 12
            }
            Text {
                textFormat: Text.PlainText
                objectName: "progressText"
                anchors.verticalCenter: parent.verticalCenter
                text: pending.rows.progressText
                color: Theme.inkDim
                font.pixelSize: pending.compact ? 13 : 14
            }
            Button {
                objectName: "stopButton"
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: "Stop"
                font.pixelSize: pending.compact ? 13 : 14
                onClicked: pending.rows.stop()
            }
        }
    }

    Row {
        objectName: "errorRow"
        visible: pending.rows.error !== ""
        width: pending.width
        spacing: 6
        Symbol {
            name: "exclamationmark.triangle.fill"
            color: "#e8730c"
            size: pending.compact ? 12.5 : 14
            y: 2
        }
        Text {
            width: parent.width - 24
            text: pending.rows.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#e8730c"
            font.pixelSize: pending.compact ? 12.5 : 14
        }
    }
}
