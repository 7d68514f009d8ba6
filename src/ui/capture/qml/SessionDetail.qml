import QtQuick
import QtQuick.Controls
import Pelko

// The chats of an imported-chat capture, oldest first: each with its title,
// "Copy resume command" and its requests with the start of their replies.
// One list whose rows are the chats' headers, each followed by its
// requests (CaptureDetailModel.chatRows); only the rows on screen are built,
// so a capture of thousands of requests opens at once.
RowList {
    id: page
    objectName: "chatRows"
    property CaptureDetailModel detailModel
    ScrollBar.vertical: AppScrollBar { objectName: "pageScrollBar" }
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    rows: detailModel ? detailModel.chatRows : null

    header: Item { width: page.width; height: 18 }
    footer: Item { width: page.width; height: 18 }

    // What a row shows is made in a turn of the list's own: a far move
    // brings a screenful of requests at once.
    delegate: Item {
        Component.onCompleted: ListView.view.settle(this)
        id: entry
        required property string key
        required property var row
        readonly property bool isChat: entry.row.kind === "chat"
        width: page.width
        // 26 between chats, 14 under a chat's header and between its requests.
        readonly property real gap: isChat ? (entry.row.first ? 0 : 26) : 14
        height: holder.rowHeight

        MadeInTurn {
            id: holder
            rowList: page
            key: entry.key
            kind: entry.row.kind
            standIn: entry.isChat ? 44 : 60
            width: entry.width
            sourceComponent: Item {
                width: entry.width
                height: entry.gap + (entry.isChat ? chatHeader.height : request.height)

                Item {
                    id: chatHeader
                    visible: entry.isChat
                    y: entry.gap
                    width: parent.width
                    height: visible ? Math.max(chatTitle.implicitHeight, copy.implicitHeight) : 0
                    TextEdit {
                        id: chatTitle
                        anchors { left: parent.left; right: copy.left; rightMargin: 8 }
                        readOnly: true
                        selectByMouse: true
                        text: entry.isChat ? entry.row.title : ""
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: Theme.ink
                        clip: true
                    }
                    Text {
                        id: copy
                        activeFocusOnTab: chatHeader.visible
                        objectName: "copyResume"
                        anchors { right: parent.right; baseline: chatTitle.baseline }
                        text: "Copy resume command"
                        font.pixelSize: 12
                        color: Theme.accent
                        TapHandler { onTapped: page.detailModel.copyResumeCommand(entry.row.session) }
                    }
                }
                Column {
                    id: request
                    objectName: "request"
                    visible: !entry.isChat
                    y: entry.gap
                    width: parent.width
                    height: visible ? implicitHeight : 0
                    spacing: 6
                    Row {
                        spacing: 8
                        Text {
                            textFormat: Text.PlainText
                            width: 62
                            text: request.visible ? entry.row.time : ""
                            font.pixelSize: 11
                            color: Theme.inkFaint
                        }
                        TextEdit {
                            width: request.width - 70
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            text: request.visible ? entry.row.prompt : ""
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            color: Theme.ink
                        }
                    }
                    Text {
                        visible: request.visible && entry.row.hasReply
                        x: 70
                        width: request.width - 70
                        wrapMode: Text.Wrap
                        maximumLineCount: 6
                        elide: Text.ElideRight
                        textFormat: Text.RichText
                        text: visible ? entry.row.reply : ""
                        font.pixelSize: 13
                        color: Theme.inkDim
                        onLinkActivated: link => Qt.openUrlExternally(link)
                    }
                }
            }
        }
    }
}
