import QtQuick
import QtQuick.Layouts
import Pelko

// A short message or error, up to three lines, with a close button.
Item {
    id: message
    required property PillViewModel pill
    required property var band
    readonly property bool isError: band.isError === true

    // As high as the wrapped text (a layout only knows its one-line height).
    implicitHeight: Math.max(30, Math.max(messageText.contentHeight, 22) + 8)
    implicitWidth: row.implicitWidth + 16

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 8
        Symbol {
            name: message.isError ? "exclamationmark.triangle.fill" : "checkmark"
            color: message.isError ? Theme.pillWarn : Theme.ready
            size: 11.5
        }
        Text {
            id: messageText
            objectName: "messageText"
            text: message.band.text
            textFormat: Text.PlainText
            font: PillFont.label
            color: Theme.pillText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Item { Layout.minimumWidth: 4 }
        PillIconButton {
            symbol: "xmark"
            help: "Close"
            small: true
            closesOnEscape: true
            onClicked: message.pill.dismiss()
        }
    }
}
