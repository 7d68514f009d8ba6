import QtQuick
import QtQuick.Controls
import Pelko

// The chats of an imported-chat capture, oldest first: each with its title,
// "Copy resume command" and its requests with the start of their replies.
ScrollView {
    id: page
    ScrollBar.vertical: AppScrollBar {}
    ScrollBar.horizontal: AppScrollBar {}
    property CaptureDetailModel model
    clip: true
    contentWidth: availableWidth

    Column {
        width: page.availableWidth
        spacing: 26
        topPadding: 18
        bottomPadding: 18

        Repeater {
            model: page.model ? page.model.chats : []
            delegate: Column {
                id: chat
                required property var modelData
                width: parent.width
                spacing: 14
                Item {
                    width: parent.width
                    height: Math.max(chatTitle.implicitHeight, copy.implicitHeight)
                    TextEdit {
                        id: chatTitle
                        anchors { left: parent.left; right: copy.left; rightMargin: 8 }
                        readOnly: true
                        selectByMouse: true
                        text: chat.modelData.title
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: Theme.ink
                        clip: true
                    }
                    Text {
                        id: copy
                        activeFocusOnTab: true
                        objectName: "copyResume"
                        anchors { right: parent.right; baseline: chatTitle.baseline }
                        text: "Copy resume command"
                        font.pixelSize: 12
                        color: Theme.accent
                        TapHandler { onTapped: page.model.copyResumeCommand(chat.modelData.session) }
                    }
                }
                Repeater {
                    model: chat.modelData.entries
                    delegate: Column {
                        id: request
                        required property var modelData
                        width: chat.width
                        spacing: 6
                        Row {
                            spacing: 8
                            Text {
                                textFormat: Text.PlainText
                                width: 62
                                text: request.modelData.time
                                font.pixelSize: 11
                                color: Theme.inkFaint
                            }
                            TextEdit {
                                width: request.width - 70
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                text: request.modelData.prompt
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                color: Theme.ink
                            }
                        }
                        Text {
                            visible: request.modelData.hasReply
                            x: 70
                            width: request.width - 70
                            wrapMode: Text.Wrap
                            maximumLineCount: 6
                            elide: Text.ElideRight
                            textFormat: Text.RichText
                            text: request.modelData.reply
                            font.pixelSize: 13
                            color: Theme.inkDim
                            onLinkActivated: link => Qt.openUrlExternally(link)
                        }
                    }
                }
            }
        }
    }
}
