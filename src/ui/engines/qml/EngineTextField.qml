import QtQuick
import QtQuick.Controls
import Pelko

// A one-line field of the engine editor: an optional fixed prefix, then the
// text. `edited` reports every keystroke; the caller writes its model.
Item {
    id: box
    property string text
    property string placeholder
    property string prefix
    property bool mono: false
    readonly property alias field: input
    signal edited(string text)

    implicitHeight: 34
    implicitWidth: 200

    Text { id: plainFont; visible: false }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 11
        anchors.rightMargin: 11
        spacing: box.prefix.length > 0 ? 1 : 0
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            visible: box.prefix.length > 0
            text: box.prefix
            color: Theme.inkFaint
            font.family: box.mono ? "monospace" : plainFont.font.family
            font.pixelSize: box.mono ? 12 : 13
        }
        TextField {
            id: input
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x
            padding: 0
            background: null
            text: box.text
            placeholderText: box.placeholder
            placeholderTextColor: Theme.inkFaint
            color: Theme.ink
            font.family: box.mono ? "monospace" : plainFont.font.family
            font.pixelSize: box.mono ? 12 : 13
            selectByMouse: true
            onTextEdited: box.edited(text)
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 9
        color: "transparent"
        border.width: 1
        border.color: Theme.inkLine
    }
}
