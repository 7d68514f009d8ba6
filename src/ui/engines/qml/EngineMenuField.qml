import QtQuick
import QtQuick.Controls
import Pelko

// A field-shaped button that opens a menu of `entries` ({label, enabled});
// choosing one reports its position through `picked`.
Item {
    id: field
    activeFocusOnTab: true
    property string title
    property var entries: []
    readonly property alias menu: menu
    signal picked(int index)

    implicitHeight: 34
    implicitWidth: 160

    Text {
        textFormat: Text.PlainText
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
    Menu {
        id: menu
        MenuRows {
            into: menu
            model: field.entries
            delegate: MenuItem {
                required property var modelData
                required property int index
                text: modelData.label
                enabled: modelData.enabled !== false
                onTriggered: field.picked(index)
            }
        }
    }
}
