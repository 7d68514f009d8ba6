import QtQuick
import QtQuick.Controls
import Pelko

// The capture's own notes, "notes.md": read when the column appears and
// written whole on every change.
Rectangle {
    id: column
    property string folder
    readonly property alias model: notes
    color: Qt.rgba(1, 1, 1, 0.5)

    NotesColumnModel {
        id: notes
        folder: column.folder
        onTextLoaded: if (editor.text !== text) editor.text = text
    }
    onFolderChanged: notes.load()
    Component.onCompleted: notes.load()
    onVisibleChanged: if (visible) notes.load()

    Column {
        id: heading
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 22 }
        spacing: 4
        Text {
            text: "Your notes"
            font.pixelSize: 24
            font.bold: true
            color: Theme.ink
        }
        Text {
            text: "Write as you listen"
            font.pixelSize: 14
            color: Theme.inkDim
        }
        Text {
            textFormat: Text.PlainText
            objectName: "notesNotice"
            visible: notes.notice !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: notes.notice
            font.pixelSize: 12
            color: Theme.recordText
        }
    }
    ScrollView {
        ScrollBar.vertical: AppScrollBar {}
        ScrollBar.horizontal: AppScrollBar {}
        anchors { left: parent.left; right: parent.right; top: heading.bottom; bottom: status.top
                  leftMargin: 22; rightMargin: 22; topMargin: 14; bottomMargin: 4 }
        TextArea {
            id: editor
            objectName: "notesEditor"
            font.pixelSize: 15
            color: Theme.ink
            wrapMode: TextEdit.Wrap
            readOnly: notes.readOnly
            background: null
            leftPadding: 0
            onTextChanged: notes.edit(text)
        }
    }
    Text {
        textFormat: Text.PlainText
        id: status
        objectName: "notesStatus"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 22 }
        text: notes.status
        font.pixelSize: 12
        color: notes.failed ? Theme.recordText : Theme.inkFaint
    }
}
