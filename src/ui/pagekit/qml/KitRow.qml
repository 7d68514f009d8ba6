import QtQuick
import QtQuick.Layouts
import Pelko

// A row of the memory pages: leading view, title and subtitle, trailing views.
// Without `clickable` it never highlights and ignores clicks.
Item {
    id: row
    property string title
    property string subtitle
    property bool clickable: true
    property alias leading: lead.data
    property alias trailing: tail.data
    readonly property bool hover: hoverHandler.hovered
    signal clicked()
    // Tab reaches it when it can be pressed; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: row.clickable
    implicitHeight: line.implicitHeight + 18

    Rectangle {
        x: -8
        width: row.width + 16
        height: row.height
        radius: 9
        color: row.hover && row.clickable ? PageKit.fill : "transparent"
    }
    RowLayout {
        id: line
        y: 9
        width: row.width
        spacing: 12
        Item { id: lead; implicitWidth: childrenRect.width; implicitHeight: childrenRect.height }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.ink
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                visible: row.subtitle !== ""
                width: parent.width
                text: row.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.inkDim
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        Row { id: tail; spacing: 8; Layout.leftMargin: 8 }
    }
    HoverHandler { id: hoverHandler }
    MouseArea {
        anchors.fill: parent
        enabled: row.clickable
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
