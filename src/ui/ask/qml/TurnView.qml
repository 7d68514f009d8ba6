import QtQuick
import QtQuick.Controls
import Pelko

// One finished turn: the question, then the answer (or the review card when
// the answer proposes an action), the newest work-app run made from it, and
// the footer with sources, "Do it", Copy and Make content (compact: source
// links, "Say more", the copy icon and the menu icon).
Column {
    id: turnView
    property var turn: ({})
    property ChatTurnsModel turnsModel
    property bool compact: false
    property var followUp: null
    readonly property int index: turn.index === undefined ? -1 : turn.index
    readonly property real indent: compact ? 0 : 32

    spacing: compact ? 10 : 12
    Component.onCompleted: if (turnsModel) turnsModel.appear()

    MyMessage {
        width: turnView.width
        text: turnView.turn.question || ""
        engine: !!turnView.turn.engine
        compact: turnView.compact
    }

    Loader {
        active: !!turnView.turn.hasAction
        visible: active
        x: turnView.indent
        width: turnView.width - turnView.indent
        sourceComponent: AskReviewCard {
            question: turnView.turn.question
            text: turnView.turn.answer
            thread: turnsModel ? turnsModel.threadID : ""
            action: turnView.turn.action
            madeOn: turnView.turn.date
            sources: turnView.turn.sources
            fill: turnView.compact
        }
    }

    Loader {
        objectName: "answerText"
        active: !turnView.turn.hasAction
        visible: active
        x: turnView.indent
        width: turnView.width - turnView.indent
        sourceComponent: turnView.compact ? compactAnswer : fullAnswer
        Component { id: compactAnswer; AnswerText { markdown: turnView.turn.answer; size: 13.5 } }
        Component {
            id: fullAnswer
            MarkdownText {
                markdown: turnView.turn.answer
                wholeFile: turnView.turn.file || ""
                wholeText: "Open the whole answer"
            }
        }
    }

    // Made only for an answer a work-app run was made from: most have none.
    Loader {
        objectName: "runStatus"
        active: !turnView.turn.hasAction && (turnView.turn.runID || "") !== ""
        visible: active && item !== null && item.model.found
        x: turnView.indent
        width: turnView.width - turnView.indent
        sourceComponent: ActionRunStatus { runID: turnView.turn.runID || "" }
    }

    // ----- Full-size footer -----------------------------------------------------
    // Only the footer of the turn's size is made.
    Loader {
        active: !turnView.turn.hasAction && !turnView.compact
        visible: active
        x: turnView.indent
        width: turnView.width - turnView.indent
        sourceComponent: Item {
            objectName: "footer"
            height: Math.max(sourceRow.implicitHeight, footerEnd.implicitHeight)
            Row {
                id: sourceRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Repeater {
                    model: turnView.turn.sources || []
                    delegate: Rectangle {
                        activeFocusOnTab: true
                        required property var modelData
                        required property int index
                        objectName: "sourceChip"
                        implicitWidth: chipRow.implicitWidth + 18
                        implicitHeight: chipRow.implicitHeight + 8
                        width: implicitWidth
                        height: implicitHeight
                        radius: height / 2
                        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.06)
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 4
                            Symbol { name: modelData.icon; color: Theme.inkDim; size: 12; anchors.verticalCenter: parent.verticalCenter }
                            Text { textFormat: Text.PlainText; text: modelData.title; color: Theme.inkDim; font.pixelSize: 12; maximumLineCount: 1 }
                        }
                        HoverHandler { id: chipHover }
                        ToolTipText { shown: chipHover.hovered; text: "Open source"; delay: 600 }
                        TapHandler { onTapped: turnView.turnsModel.openSource(turnView.index, index) }
                    }
                }
            }
            Row {
                id: footerEnd
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                FlashLabel { text: turnView.turn.flash || ""; anchors.verticalCenter: parent.verticalCenter }
                DoItMenu { objectName: "doIt"; turns: turnView.turnsModel; index: turnView.index; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    activeFocusOnTab: true
                    objectName: "copyButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: turnView.turn.copied ? "Copied" : "Copy"
                    color: Theme.inkDim
                    font.pixelSize: 12
                    TapHandler { onTapped: turnView.turnsModel.copy(turnView.index) }
                }
                Text {
                    activeFocusOnTab: true
                    visible: !!turnView.turn.makesContent
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Make content"
                    color: Theme.ink
                    font.pixelSize: 12
                    HoverHandler { id: contentHover }
                    ToolTipText { shown: contentHover.hovered; text: "Run the Content engine on the source note, focused on this answer"; delay: 600 }
                    TapHandler { onTapped: turnView.turnsModel.makeContent(turnView.index) }
                }
            }
        }
    }

    // ----- Compact footer --------------------------------------------------------
    Loader {
        active: !turnView.turn.hasAction && turnView.compact
        visible: active
        width: turnView.width
        sourceComponent: Column {
            objectName: "compactFooter"
            spacing: 10
            Flow {
                visible: (turnView.turn.sources || []).length > 0
                width: parent.width
                spacing: 12
                Repeater {
                    model: turnView.turn.sources || []
                    delegate: Row {
                        activeFocusOnTab: true
                        required property var modelData
                        required property int index
                        spacing: 4
                        HoverHandler { id: linkHover }
                        ToolTipText { shown: linkHover.hovered; text: "Open source"; delay: 600 }
                        TapHandler { onTapped: turnView.turnsModel.openSource(turnView.index, index) }
                        Symbol { name: modelData.icon; size: 10.5; color: linkHover.hovered ? Theme.ink : Theme.inkDim; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            text: modelData.title
                            width: Math.min(implicitWidth, turnView.width - 20)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 12
                            color: linkHover.hovered ? Theme.ink : Theme.inkDim
                        }
                    }
                }
            }
            Row {
                spacing: 10
                Rectangle {
                    activeFocusOnTab: true
                    objectName: "sayMore"
                    visible: typeof turnView.followUp === "function"
                    width: sayMoreText.implicitWidth + 22
                    height: 26
                    radius: 13
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.12)
                    Text { id: sayMoreText; anchors.centerIn: parent; text: "Say more"; font.pixelSize: 12; font.weight: Font.Medium; color: Theme.ink }
                    HoverHandler { id: sayHover }
                    ToolTipText { shown: sayHover.hovered; text: "Ask Corvalint Bar to go deeper"; delay: 600 }
                    TapHandler { onTapped: turnView.followUp("Say more") }
                }
                Item {
                    activeFocusOnTab: true
                    width: 26
                    height: 26
                    Symbol { anchors.centerIn: parent; name: turnView.turn.copied ? "checkmark" : "doc.on.doc"; size: 12; color: Theme.inkDim }
                    HoverHandler { id: copyHover }
                    ToolTipText { shown: copyHover.hovered; text: "Copy the answer"; delay: 600 }
                    TapHandler { onTapped: turnView.turnsModel.copy(turnView.index) }
                }
                DoItMenu { objectName: "doIt"; icon: true; turns: turnView.turnsModel; index: turnView.index }
                FlashLabel { text: turnView.turn.flash || ""; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    component FlashLabel: Row {
        property string text
        objectName: "flash"
        visible: text !== ""
        spacing: 4
        Symbol { name: "checkmark.circle.fill"; color: Theme.readyText; size: 12; anchors.verticalCenter: parent.verticalCenter }
        Text { textFormat: Text.PlainText; text: parent.text; color: Theme.readyText; font.pixelSize: 12; maximumLineCount: 1 }
    }
}
