import QtQuick
import Pelko

// Text that acts as a link, underlined by a faint bar 2 points down.
Text {
    id: link
    property string title
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true
    text: title
    textFormat: Text.PlainText
    color: Theme.ink
    Rectangle {
        y: link.height - 1 + 2
        width: link.width
        height: 1
        color: Theme.inkLine
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }
}
