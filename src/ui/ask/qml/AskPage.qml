import QtQuick
import QtQuick.Controls
import Pelko

// The Ask page of the Library window: every conversation, newest first, with
// "New chat" (Ctrl+N), and beside it the selected one (AskPageModel). A new
// selection always shows a fresh chat.
Item {
    id: page
    readonly property alias model: askPage
    readonly property Item chat: chatHolder.count > 0 && chatHolder.itemAt(0) ? chatHolder.itemAt(0).item : null

    AskPageModel { id: askPage }
    Component.onCompleted: askPage.appear()
    onVisibleChanged: if (visible) askPage.appear()

    Shortcut {
        sequence: "Ctrl+N"
        enabled: page.visible
        onActivated: askPage.newChat()
    }

    Rectangle {
        id: column
        width: 230
        anchors { top: parent.top; bottom: parent.bottom }
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.02)

        Rectangle {
            id: newChat
            activeFocusOnTab: true
            objectName: "newChat"
            x: 10
            y: 10
            width: parent.width - 20
            height: newChatRow.implicitHeight + 16
            radius: 8
            color: askPage.selected === "" ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12) : "transparent"
            Row {
                id: newChatRow
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Symbol { name: "square.and.pencil"; size: 13; color: Theme.ink; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "New chat"; font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.ink }
            }
            TapHandler { onTapped: askPage.newChat() }
        }

        RowList {
            id: list
            objectName: "threadList"
            ScrollBar.vertical: AppScrollBar {}
            anchors { top: newChat.bottom; topMargin: 10; left: parent.left; right: parent.right; bottom: parent.bottom }
            clip: true
            rows: askPage.threadRows
            delegate: Rectangle {
                Component.onCompleted: ListView.view.settle(this)
                id: entry
                activeFocusOnTab: true
                required property var row
                objectName: "thread-" + row.id
                width: list.width - 16
                x: 8
                height: holder.rowHeight + 6 + 8
                radius: 6
                color: askPage.selected === entry.row.id ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18) : "transparent"
                // Made in a turn of the list's own: a long list of chats
                // moved far makes a screenful.
                MadeInTurn {
                    id: holder
                    x: 8
                    y: 7
                    width: parent.width - 16
                    standIn: 36
                    sourceComponent: Column {
                        id: rowColumn
                        width: holder.width
                        spacing: 2
                        Text {
                            width: parent.width
                            text: entry.row.title
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: Theme.ink
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Row {
                            spacing: 4
                            PelkoMark {
                                objectName: "threadSpinner"
                                visible: entry.row.pending
                                spinning: visible
                                size: 9
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text { textFormat: Text.PlainText; text: entry.row.date; font.pixelSize: 11; color: Theme.inkDim }
                        }
                    }
                }
                TapHandler { onTapped: askPage.select(entry.row.id) }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: rowMenu.popup()
                }
                LazyMenu {
                    id: rowMenu
                    Menu {
                        MenuItem { text: "Show in Folder"; onTriggered: askPage.showInFolder(entry.row.id) }
                        MenuItem { text: "Delete chat"; onTriggered: askPage.remove(entry.row.id) }
                    }
                }
            }
        }
    }

    Rectangle {
        id: divider
        anchors { left: column.right; top: parent.top; bottom: parent.bottom }
        width: 1
        color: Theme.inkLine
    }

    Repeater {
        id: chatHolder
        // One entry per selection: a change makes a fresh chat, built a
        // piece per frame so that a long one never holds the window.
        model: [askPage.selected]
        delegate: AsyncLoader {
            id: holder
            required property string modelData
            // What is typed while the chat is made waits for its composer.
            Component.onCompleted: TypeAhead.hold(holder)
            x: divider.x + 1
            width: page.width - x
            height: page.height
            sourceComponent: ChatView { threadID: holder.modelData }
        }
    }
}
