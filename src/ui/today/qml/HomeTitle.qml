import QtQuick
import QtQuick.Layouts
import Pelko

// A large serif page title with a trailing view.
RowLayout {
    id: title
    property string text
    default property alias trailing: end.data
    spacing: 10
    Layout.topMargin: 10
    Layout.bottomMargin: 14
    Text {
        text: title.text
        textFormat: Text.PlainText
        font.pixelSize: 30
        font.weight: Font.Medium
        font.family: "serif"
        color: Theme.ink
    }
    Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
    Row { id: end; spacing: 4 }
}
