import QtQuick
import QtQuick.Controls
import Pelko

// Confirms what a work app is asked to do with a piece of text, warns when
// the same was sent before, and queues the run. Everything shown comes from
// `model` (ConnectorSheetModel); Escape cancels, Return starts.
Rectangle {
    id: sheet
    property var model
    color: Theme.paper
    width: 560
    implicitWidth: 560
    implicitHeight: column.implicitHeight + 48
    Component.onCompleted: sheet.model.appear()

    Shortcut { sequence: "Escape"; onActivated: sheet.model.cancel() }
    Shortcut { sequences: ["Return", "Enter"]; enabled: sheet.model.canStart; onActivated: sheet.model.start() }

    component Caption: Text {
        textFormat: Text.PlainText
        color: Theme.inkDim
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 0.5
        elide: Text.ElideRight
    }

    Column {
        id: column
        x: 24
        y: 24
        width: sheet.width - 48
        spacing: 16

        Row {
            spacing: 12
            SheetAppIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: sheet.model.iconSource
                symbol: sheet.model.symbol
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: sheet.model.heading
                    color: Theme.ink
                    font.pixelSize: 20
                    font.bold: true
                }
                Text {
                    textFormat: Text.PlainText
                    width: column.width - 52
                    text: sheet.model.subtitle
                    color: Theme.inkDim
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }
        }
        Rectangle {
            visible: sheet.model.hasWarning
            width: parent.width
            implicitHeight: warningRow.implicitHeight + 24
            radius: 10
            color: Qt.rgba(1, 0.62, 0.04, sheet.model.warningFailed ? 0.04 : 0.08)
            Row {
                id: warningRow
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 10
                Symbol {
                    name: sheet.model.warningFailed ? "info.circle" : "exclamationmark.triangle.fill"
                    color: sheet.model.warningFailed ? Theme.inkDim : "#ff9f0a"
                    size: 14
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width - 24 - (checkButton.visible ? checkButton.width + 10 : 0)
                    text: sheet.model.warningText
                    color: Theme.ink
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
                EngineButton {
                    id: checkButton
                    visible: sheet.model.canCheck
                    kind: "quiet"
                    small: true
                    text: sheet.model.checkTitle
                    onClicked: sheet.model.check()
                }
            }
        }
        Column {
            width: parent.width
            spacing: 6
            Caption { text: "WHAT TO DO" }
            Rectangle {
                width: parent.width
                height: 70
                radius: 8
                color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.05)
                ScrollView {
                    ScrollBar.vertical: AppScrollBar {}
                    ScrollBar.horizontal: AppScrollBar {}
                    anchors.fill: parent
                    TextArea {
                        objectName: "instructionEditor"
                        padding: 8
                        font.pixelSize: 14
                        wrapMode: TextEdit.Wrap
                        background: null
                        text: sheet.model.instruction
                        onTextChanged: if (text !== sheet.model.instruction) sheet.model.instruction = text
                    }
                }
            }
        }
        Column {
            width: parent.width
            spacing: 6
            Caption {
                width: parent.width
                text: sheet.model.contentCaption
            }
            Rectangle {
                width: parent.width
                height: 150
                radius: 8
                color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.03)
                ScrollView {
                    ScrollBar.vertical: AppScrollBar { policy: ScrollBar.AlwaysOn }
                    ScrollBar.horizontal: AppScrollBar {}
                    anchors.fill: parent
                    TextArea {
                        padding: 8
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font.family: "monospace"
                        font.pixelSize: 12
                        background: null
                        text: sheet.model.content
                    }
                }
            }
        }
        SheetNotice {
            objectName: "lockLine"
            visible: sheet.model.showsLock
            symbol: "lock"
            text: "Deleting and archiving are blocked for this run."
            color: Theme.inkDim
            size: 12
        }
        Item {
            width: parent.width
            implicitHeight: startRow.implicitHeight
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - startRow.width - 12
                text: sheet.model.footnote
                color: Theme.inkDim
                font.pixelSize: 12
                elide: Text.ElideRight
            }
            Row {
                id: startRow
                anchors.right: parent.right
                spacing: 8
                EngineButton {
                    kind: "quiet"
                    text: "Cancel"
                    onClicked: sheet.model.cancel()
                }
                EngineButton {
                    objectName: "startButton"
                    kind: "black"
                    text: sheet.model.startTitle
                    enabled: sheet.model.canStart
                    onClicked: sheet.model.start()
                }
            }
        }
    }
}
