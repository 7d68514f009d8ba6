import QtQuick
import Pelko

// The light outlined card that sets a block apart in sheets and lists: the
// content inset 18 on every side, the full width of its container, a faint
// fill and a 1-point border inside a 14-point rounded shape.
Item {
    id: card
    default property alias content: inner.data
    property real spacing: 0
    implicitHeight: inner.implicitHeight + 36
    implicitWidth: inner.implicitWidth + 36

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.035)
        border.width: 1
        border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07)
        antialiasing: true
    }
    Column {
        id: inner
        x: 18
        y: 18
        width: card.width - 36
        spacing: card.spacing
    }
}
