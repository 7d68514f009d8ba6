import QtQuick
import QtQuick.Controls
import Pelko

// The search box of the Engines page: a magnifying glass and a plain field
// with the placeholder "Search engines". `text` follows every keystroke; the
// caller gives the width.
Rectangle {
    id: box
    property alias text: field.text
    readonly property alias field: field

    implicitWidth: 200
    implicitHeight: 28
    radius: 8
    color: Qt.rgba(0, 0, 0, 0.045)

    Symbol {
        id: glass
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        name: "magnifyingglass"
        color: Theme.inkFaint
        size: 11.5
    }
    TextField {
        id: field
        anchors.left: glass.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        padding: 0
        background: null
        placeholderText: "Search engines"
        placeholderTextColor: Theme.inkFaint
        color: Theme.ink
        font.pixelSize: 13  // 12.5: pixel sizes are whole
        selectByMouse: true
    }
}
