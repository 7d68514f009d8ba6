import QtQuick
import QtQuick.Controls
import Pelko

// The card under an Ask answer that names an app: what would be sent and
// where, and the button that does it. Everything shown comes from
// AskReviewCardModel; `fill` spans the given width, otherwise at most 560.
Item {
    id: card
    property string question
    property string text
    property string thread
    property string action
    property date madeOn: new Date()
    property var sources: []
    property bool fill: false
    readonly property alias model: review

    implicitWidth: 560
    implicitHeight: column.implicitHeight
    width: fill ? (parent ? parent.width : implicitWidth) : Math.min(560, parent ? parent.width : 560)

    AskReviewCardModel {
        id: review
        question: card.question
        text: card.text
        thread: card.thread
        action: card.action
        madeOn: card.madeOn
        sources: card.sources
    }
    Component.onCompleted: review.appear()

    PillSurface {
        anchors.fill: parent
        radius: 18
    }

    Column {
        id: column
        width: card.width

        Row {
            x: 14
            width: parent.width - 28
            height: 42
            spacing: 8
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                AppIcon {
                    visible: review.headerIcon !== ""
                    anchors.fill: parent
                    source: review.headerIcon
                    size: 16
                }
                Symbol {
                    visible: review.headerIcon === ""
                    anchors.centerIn: parent
                    name: review.headerSymbol
                    color: Theme.pillText
                    size: 12.5
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 16 - 10 - 24
                text: review.title
                font: PillFont.label
                color: Theme.pillText
                elide: Text.ElideRight
            }
            PelkoMark {
                anchors.verticalCenter: parent.verticalCenter
                size: 10
                color: Theme.pillTextFaint
            }
        }
        Column {
            x: 14
            width: parent.width - 28
            bottomPadding: 12
            PillHairline { width: parent.width }
            Repeater {
                model: review.fields
                Column {
                    id: fieldRow
                    required property var modelData
                    width: parent.width
                    PillField {
                        visible: fieldRow.modelData.kind === "field"
                        width: parent.width
                        label: visible ? fieldRow.modelData.label : ""
                        value: visible ? fieldRow.modelData.value : ""
                        detail: visible ? fieldRow.modelData.detail : ""
                        hasDetail: visible && fieldRow.modelData.hasDetail
                        warning: visible && fieldRow.modelData.warning
                    }
                    Item {
                        visible: fieldRow.modelData.kind !== "field"
                        width: parent.width
                        implicitHeight: visible ? rowText.height + 20 : 0
                        TextEdit {
                            id: rowText
                            y: 10
                            width: parent.width
                            readOnly: true
                            selectByMouse: fieldRow.modelData.kind === "text"
                            wrapMode: TextEdit.Wrap
                            text: fieldRow.modelData.value
                            font: PillFont.body
                            color: fieldRow.modelData.kind === "note" ? Theme.pillTextDim : Theme.pillText
                            // A text block shows at most `lines` lines.
                            height: fieldRow.modelData.kind === "text"
                                    ? Math.min(implicitHeight, fieldRow.modelData.lines * (font.pixelSize * 1.25 + 3))
                                    : implicitHeight
                            clip: true
                        }
                        PillHairline {
                            anchors.bottom: parent.bottom
                            width: parent.width
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "reviewError"
                visible: text !== ""
                width: parent.width
                topPadding: 10
                text: review.phase === "failed" ? review.phaseText : review.phase === "done" ? review.doneError : ""
                color: "#ff9f0a"
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            Item {
                width: parent.width
                height: 10
            }
            Item {
                width: parent.width
                implicitHeight: Math.max(30, footer.implicitHeight)
                Row {
                    id: footer
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8

                    // The run this card follows.
                    Row {
                        visible: review.showsRun
                        spacing: 8
                        Spinner {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: review.runActive
                            running: visible
                            implicitWidth: 16
                            implicitHeight: 16
                        }
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !review.runActive
                            name: review.runSymbol
                            color: review.runFailed ? "#ff9f0a" : Theme.ready
                            size: 11
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: review.runWord
                            color: Theme.pillTextDim
                            font.pixelSize: 12
                        }
                        PillButton {
                            anchors.verticalCenter: parent.verticalCenter
                            kind: "quiet"
                            small: true
                            text: "Details"
                            onClicked: review.details()
                        }
                    }
                    Row {
                        visible: !review.showsRun && review.phase === "working"
                        spacing: 8
                        Spinner {
                            anchors.verticalCenter: parent.verticalCenter
                            running: parent.visible
                            implicitWidth: 16
                            implicitHeight: 16
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Working…"
                            color: Theme.pillTextDim
                            font.pixelSize: 12
                        }
                    }
                    Row {
                        visible: !review.showsRun && review.phase === "done"
                        spacing: 8
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "checkmark"
                            color: Theme.ready
                            size: 11
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: review.phaseText
                            color: Theme.pillText
                            font.pixelSize: 13
                            font.weight: Font.Medium
                        }
                        Repeater {
                            model: review.doneActions
                            PillButton {
                                required property var modelData
                                objectName: "done-" + modelData.id
                                anchors.verticalCenter: parent.verticalCenter
                                kind: "quiet"
                                small: true
                                text: modelData.title
                                ToolTipText { shown: modelData.help !== "" && parent.hovered; text: modelData.help }
                                onClicked: review.doneAction(modelData.id)
                            }
                        }
                    }
                    PillButton {
                        objectName: "mainButton"
                        visible: review.showsButton
                        kind: "primary"
                        text: review.verb + "  \u2197"
                        enabled: review.canDo
                        onClicked: review.perform()
                    }
                }
            }
        }
    }
}
