import QtQuick
import QtQuick.Controls
import Pelko

// The prompt box of the engine editor: 190 high, monospaced, scrolling inside.
Item {
    id: box
    property string text
    readonly property alias area: area
    signal edited(string text)

    implicitHeight: 190
    implicitWidth: 300

    ScrollView {
        ScrollBar.vertical: AppScrollBar {}
        ScrollBar.horizontal: AppScrollBar {}
        anchors.fill: parent
        TextArea {
            id: area
            leftPadding: 7
            rightPadding: 7
            topPadding: 8
            bottomPadding: 8
            background: null
            text: box.text
            wrapMode: TextEdit.Wrap
            color: Qt.rgba(0.2, 0.21, 0.23, 1)
            font.family: "monospace"
            font.pixelSize: 12
            selectByMouse: true
            onTextChanged: if (text !== box.text) box.edited(text)
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: Theme.inkLine
    }
}
