import QtQuick
import Pelko

// A section header of the memory pages, with an optional trailing view.
Item {
    id: section
    property string title
    default property alias trailing: end.data
    implicitHeight: Math.max(label.implicitHeight, end.implicitHeight) + 32
    Text {
        id: label
        y: 26
        text: section.title
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.inkFaint
    }
    Row {
        id: end
        anchors.right: parent.right
        anchors.verticalCenter: label.verticalCenter
        spacing: 8
    }
}
