import QtQuick
import QtQuick.Controls
import Pelko

// One work-app run in full: how it stands, what it made, what was asked and
// sent, and the ways to stop, open, repeat it or go back. `closed` asks the
// presenter to close the sheet.
Rectangle {
    id: sheet
    property string runID
    signal closed()
    readonly property alias model: detail
    property bool confirmRetry: false
    property bool showSent: false
    color: Theme.paper
    width: 560
    implicitWidth: 560
    implicitHeight: detail.found ? column.implicitHeight + 48 : gone.implicitHeight + 48

    ActionRunDetailModel {
        id: detail
        runID: sheet.runID
        onCloseRequested: sheet.closed()
    }

    // Return is "Done" only while no retry question stands over the sheet.
    Shortcut { sequences: ["Return", "Enter"]; enabled: !sheet.confirmRetry; onActivated: detail.close() }
    Shortcut { sequence: "Escape"; onActivated: sheet.confirmRetry ? sheet.confirmRetry = false : detail.close() }

    component Caption: Text {
        textFormat: Text.PlainText
        color: Theme.inkDim
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 0.5
    }

    Column {
        id: gone
        visible: !detail.found
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "This action is gone."
            color: Theme.inkDim
            font.pixelSize: 13
        }
        EngineButton {
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "quiet"
            text: "Close"
            onClicked: detail.close()
        }
    }

    Column {
        id: column
        visible: detail.found
        x: 24
        y: 24
        width: sheet.width - 48
        spacing: 16

        Row {
            spacing: 12
            SheetAppIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: detail.iconSource
                symbol: detail.symbol
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    textFormat: Text.PlainText
                    width: column.width - 52
                    text: detail.title
                    color: Theme.ink
                    font.pixelSize: 18
                    font.bold: true
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Row {
                    spacing: 6
                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: detail.active
                        running: visible
                        implicitWidth: 12
                        implicitHeight: 12
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "subtitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: detail.subtitle
                        color: Theme.inkDim
                        font.pixelSize: 12
                    }
                }
            }
        }
        SheetNotice {
            visible: detail.warningText !== ""
            symbol: detail.warningFailed ? "xmark.octagon" : "exclamationmark.triangle.fill"
            color: detail.warningFailed ? Theme.recordText : Theme.warnText
            text: detail.warningText
            maxWidth: column.width
        }
        CardFrame {
            visible: detail.items.length > 0
            width: parent.width
            spacing: 8
            Caption { text: detail.itemsCaption }
            Repeater {
                model: detail.items
                Item {
                    id: itemRow
                    required property var modelData
                    required property int index
                    width: parent.width
                    implicitHeight: Math.max(itemTitle.implicitHeight, openItem.visible ? openItem.height : 0)
                    Symbol {
                        id: mark
                        anchors.verticalCenter: parent.verticalCenter
                        name: itemRow.modelData.verified ? "checkmark.circle.fill" : "questionmark.circle"
                        color: itemRow.modelData.verified ? Theme.readyText : Theme.warnText
                        size: 14
                        HoverHandler { id: markHover }
                        ToolTipText { shown: markHover.hovered; text: itemRow.modelData.tooltip }
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: itemTitle
                        anchors.left: mark.right
                        anchors.leftMargin: 10
                        anchors.right: openItem.left
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: itemRow.modelData.title
                        color: Theme.ink
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    EngineButton {
                        id: openItem
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: itemRow.modelData.hasLink
                        kind: "quiet"
                        small: true
                        text: "Open"
                        onClicked: detail.openItem(itemRow.index)
                    }
                }
            }
        }
        Column {
            width: parent.width
            spacing: 6
            Caption { text: "WHAT PELKO ASKED" }
            TextEdit {
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: detail.instruction
                color: Theme.ink
                font.pixelSize: 13
            }
        }
        Column {
            width: parent.width
            spacing: 6
            Row {
                activeFocusOnTab: true
                spacing: 4
                Text {
                    text: sheet.showSent ? "\u25be" : "\u25b8"
                    color: Theme.inkDim
                    font.pixelSize: 12
                }
                Text {
                    textFormat: Text.PlainText
                    width: column.width - 20
                    text: detail.sentLabel
                    color: Theme.inkDim
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
                TapHandler { onTapped: sheet.showSent = !sheet.showSent }
            }
            ScrollView {
                ScrollBar.vertical: AppScrollBar { policy: ScrollBar.AlwaysOn }
                ScrollBar.horizontal: AppScrollBar {}
                visible: sheet.showSent
                width: parent.width
                height: Math.min(140, sentText.implicitHeight)
                TextArea {
                    id: sentText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.family: "monospace"
                    font.pixelSize: 12
                    background: null
                    text: detail.content
                }
            }
        }
        Item {
            width: parent.width
            implicitHeight: buttons.implicitHeight
            Text {
                textFormat: Text.PlainText
                activeFocusOnTab: true
                anchors.verticalCenter: parent.verticalCenter
                visible: detail.wayBackTitle !== ""
                text: detail.wayBackTitle
                color: Theme.accent
                font.pixelSize: 12
                TapHandler { onTapped: detail.wayBack() }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                spacing: 8
                EngineButton {
                    kind: "quiet"
                    text: detail.active ? "Stop" : "Try again"
                    onClicked: detail.active ? detail.stop() : sheet.confirmRetry = true
                }
                EngineButton {
                    visible: detail.openTitle !== ""
                    kind: "quiet"
                    text: detail.openTitle
                    onClicked: detail.open()
                }
                EngineButton {
                    kind: "black"
                    text: "Done"
                    onClicked: detail.close()
                }
            }
        }
    }

    // The retry confirmation, over the sheet.
    Rectangle {
        id: retryQuestion
        objectName: "retryQuestion"
        visible: sheet.confirmRetry
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.25)
        PressGuard {}
        Rectangle {
            anchors.centerIn: parent
            width: 360
            implicitHeight: confirm.implicitHeight + 40
            radius: 12
            color: Theme.paper
            Column {
                id: confirm
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: detail.retryTitle
                    color: Theme.ink
                    font.pixelSize: 15
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: detail.retryMessage
                    color: Theme.inkDim
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
                EngineFlow {
                    width: parent.width
                    spacing: 8
                    lineSpacing: 8
                    EngineButton {
                        kind: "quiet"
                        text: detail.checkTitle
                        onClicked: { sheet.confirmRetry = false; detail.open() }
                    }
                    EngineButton {
                        kind: "black"
                        text: "Run it again"
                        onClicked: { sheet.confirmRetry = false; detail.runAgain() }
                    }
                    EngineButton {
                        kind: "quiet"
                        text: "Cancel"
                        onClicked: sheet.confirmRetry = false
                    }
                }
            }
        }
    }
}
