import QtQuick
import QtQuick.Controls
import Pelko

// One conversation of the Ask page: the welcome of a new chat or the thread's
// turns, the slash menu and the composer (ChatModel). What it asks goes into
// the selected thread, or a new one that becomes the selection.
Item {
    id: chat
    property string threadID
    readonly property alias model: chatModel
    readonly property alias field: field

    ChatModel { id: chatModel; threadID: chat.threadID }

    // The composer takes what was typed since the chat was asked for.
    Component.onCompleted: TypeAhead.handTo(field)

    ChatTurnsModel { id: turns; threadID: chat.threadID; compact: false }

    // The conversation, built as it scrolls.
    ConversationList {
        id: conversation
        objectName: "conversation"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: divider.top }
        clip: true
        spacing: 30
        turnsModel: turns
        sideMargin: 32
        columnWidth: Math.min(760 - 64, width - 64)
        followUp: text => chatModel.send(text)
        ScrollBar.vertical: AppScrollBar {
            objectName: "pageScrollBar"
            policy: ScrollBar.AsNeeded
            // A drag of the bar takes the list from its end as the pointer
            // goes; let go at the end, the list follows it again.
            onPressedChanged: conversation.following = !pressed && (heldAt > 0 || conversation.atYEnd)
        }

        // The welcome of a new chat, 32 from the top.
        header: Item {
            width: conversation.width
            height: welcome.visible ? welcome.height + 32 + 30 : 32
            Column {
                id: welcome
                objectName: "welcome"
                visible: chatModel.welcomeShown
                x: 32
                y: 32
                width: conversation.columnWidth
                spacing: 18
                Column {
                    width: parent.width
                    spacing: 6
                    Text {
                        text: "Ask Corvalint Bar"
                        font.family: "DejaVu Serif"
                        font.pixelSize: 30
                        font.weight: Font.DemiBold
                        color: Theme.ink
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: "Answers come from your meetings, notes, screenshots and memory. Each answer shows its sources, so you can check them."
                        font.pixelSize: 15
                        color: Theme.inkDim
                    }
                }
                Item {
                    objectName: "chipRow"
                    visible: chatModel.chips.length > 0
                    width: Math.min(620, parent.width)
                    height: visible ? Math.max(chipList.implicitHeight, allEngines.implicitHeight) : 0
                    Row {
                        id: chipList
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Repeater {
                            model: chatModel.chips
                            delegate: SlashChip {
                                required property var modelData
                                name: modelData.name
                                help: modelData.description
                                action: () => chatModel.run(modelData.id)
                            }
                        }
                    }
                    AllEnginesLink {
                        id: allEngines
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Column {
                    width: Math.min(520, parent.width)
                    spacing: 8
                    Repeater {
                        model: chatModel.suggestions
                        delegate: Rectangle {
                            activeFocusOnTab: true
                            required property string modelData
                            objectName: "suggestion"
                            width: parent.width
                            height: suggestionText.implicitHeight + 20
                            radius: 10
                            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.04)
                            Text {
                                id: suggestionText
                                x: 14
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 48
                                text: modelData
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                color: Theme.ink
                            }
                            Symbol {
                                anchors.right: parent.right
                                anchors.rightMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                name: "arrow.up.right"
                                size: 11
                                color: Theme.inkDim
                            }
                            TapHandler { onTapped: chatModel.send(modelData) }
                        }
                    }
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Tip: type / to run an engine. Press Ctrl+Alt+A anywhere to ask from the pill, even during a call."
                    font.pixelSize: 12
                    color: Theme.inkDim
                }
            }
        }
        // Under the last turn: the question in flight, or the last failure.
        footer: Item {
            width: conversation.width
            height: tail.visible ? tail.height + 30 + 1 : 1
            ChatPending {
                id: tail
                x: 32
                y: 30
                width: conversation.columnWidth
                rows: turns
            }
        }
    }
    Connections {
        target: chatModel
        function onDraftChanged() { if (field.text !== chatModel.draft) field.text = chatModel.draft }
    }

    Rectangle {
        id: divider
        anchors { left: parent.left; right: parent.right; bottom: bottomBox.top }
        height: 1
        color: Theme.inkLine
    }

    Column {
        id: bottomBox
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }

        EngineMenu {
            objectName: "slashMenu"
            visible: chatModel.slashMode
            x: Math.max(24, (parent.width - width) / 2)
            width: Math.min(808, parent.width) - 48
            engines: chatModel.engines.slashEngines
            query: chatModel.engines.query
            highlighted: chatModel.engines.highlighted
            onRun: engine => chatModel.run(engine.id)
        }
        Item { width: 1; height: chatModel.slashMode ? 12 : 0 }

        Item {
            objectName: "composer"
            x: Math.max(0, (parent.width - width) / 2)
            width: Math.min(808, parent.width)
            height: box.height + 28
            Rectangle {
                id: box
                x: 24
                y: 14
                width: parent.width - 48 - 20 - provider.width - send.width
                height: Math.min(field.implicitHeight, 6 * 20 + 20)
                radius: 12
                color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.05)
                TextArea {
                    id: field
                    objectName: "composerField"
                    anchors.fill: parent
                    topPadding: 10
                    bottomPadding: 10
                    leftPadding: 14
                    rightPadding: 14
                    background: null
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 15
                    color: Theme.ink
                    placeholderText: chatModel.placeholder
                    placeholderTextColor: Theme.inkFaint
                    onTextChanged: if (text !== chatModel.draft) chatModel.draft = text
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            if (event.modifiers & Qt.ShiftModifier)
                                return
                            event.accepted = true
                            chatModel.submit()
                        } else if (event.key === Qt.Key_Down) {
                            event.accepted = chatModel.arrow(1)
                        } else if (event.key === Qt.Key_Up) {
                            event.accepted = chatModel.arrow(-1)
                        }
                    }
                }
            }
            ProviderMenu {
                id: provider
                anchors.left: box.right
                anchors.leftMargin: 10
                anchors.bottom: box.bottom
                height: 34
            }
            Rectangle {
                id: send
                activeFocusOnTab: true
                objectName: "sendButton"
                anchors.left: provider.right
                anchors.leftMargin: 10
                anchors.bottom: box.bottom
                width: 34
                height: 34
                radius: 17
                color: chatModel.canSend ? Theme.ink : Qt.rgba(Theme.inkDim.r, Theme.inkDim.g, Theme.inkDim.b, 0.4)
                Symbol { anchors.centerIn: parent; name: "arrow.up"; size: 14; color: Theme.paper }
                HoverHandler { id: sendHover }
                ToolTipText { shown: sendHover.hovered; text: chatModel.sendHelp; delay: 600 }
                TapHandler { enabled: chatModel.canSend; onTapped: chatModel.submit() }
            }
        }
    }
}
