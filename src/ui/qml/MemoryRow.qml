import QtQuick
import Pelko

// A row of the memory pages: something at the left, a title with an optional
// second line, and tags or times at the right. With `clickable` it fills on
// hover and emits clicked(); without, it does nothing on click.
Item {
    id: row
    property string title
    property string subtitle
    property bool clickable: false
    default property alias leading: leadingSlot.data
    property alias trailing: trailingSlot.data
    signal clicked()
    readonly property bool hovered: hover.hovered

    width: parent ? parent.width : 600
    implicitHeight: Math.max(leadingSlot.childrenRect.height, texts.implicitHeight) + 18

    Rectangle {
        x: -8
        width: parent.width + 16
        height: parent.height
        radius: 9
        color: row.clickable && row.hovered ? Qt.rgba(0, 0, 0, 0.045) : "transparent"
    }
    HoverHandler { id: hover }
    TapHandler { enabled: row.clickable; onTapped: row.clicked() }

    Item {
        id: leadingSlot
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
    Column {
        id: texts
        anchors.left: leadingSlot.right
        anchors.leftMargin: leadingSlot.width > 0 ? 12 : 0
        anchors.right: trailingSlot.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "rowTitle"
            width: parent.width
            text: row.title
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.ink
        }
        Text {
            visible: row.subtitle !== ""
            width: parent.width
            text: row.subtitle
            elide: Text.ElideRight
            font.pixelSize: 12
            color: Theme.inkDim
        }
    }
    Row {
        id: trailingSlot
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
