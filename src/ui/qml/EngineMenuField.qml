import QtQuick
import QtQuick.Controls
import Pelko

// A field-shaped button that opens the menu the caller fills (its children go
// into `menu`).
Item {
    id: field
    property string title
    default property alias items: menu.contentData
    readonly property alias menu: menu

    implicitHeight: 34
    implicitWidth: 160

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 11
        anchors.right: chevron.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: field.title
        color: Theme.ink
        font.pixelSize: 13
        elide: Text.ElideRight
    }
    Symbol {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 11
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.down"
        color: Theme.inkFaint
        size: 10
    }
    Rectangle {
        anchors.fill: parent
        radius: 9
        color: "transparent"
        border.width: 1
        border.color: Theme.inkLine
    }
    TapHandler { onTapped: menu.popup(field, 0, field.height) }
    Menu { id: menu }
}
