import QtQuick
import QtQuick.Layouts
import Pelko

// The header row of a pill page: an app icon or a symbol, the title, a dim
// "· detail", and whatever is put inside at the trailing end.
Item {
    id: header
    property string symbol
    property color symbolTint: Theme.pillText
    property string title
    property string detail
    property string icon  // an app-icon token; wins over the symbol
    default property alias trailing: trailingRow.data

    implicitHeight: 44
    implicitWidth: row.implicitWidth + 26

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 10
        spacing: 8

        AppIcon {
            visible: header.icon !== ""
            source: header.icon
            size: 16
        }
        Item {
            visible: header.icon === "" && header.symbol !== ""
            implicitWidth: 16
            implicitHeight: 16
            Symbol {
                anchors.centerIn: parent
                name: parent.visible ? header.symbol : ""
                color: header.symbolTint
                size: 12.5
            }
        }
        Text {
            objectName: "headerTitle"
            text: header.title
            textFormat: Text.PlainText
            font: PillFont.label
            color: Theme.pillText
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.maximumWidth: Math.ceil(implicitWidth) + 1  // never cut by rounding
            Layout.fillWidth: true
        }
        Text {
            visible: header.detail !== ""
            text: "· " + header.detail
            textFormat: Text.PlainText
            font: PillFont.body
            color: Theme.pillTextDim
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.maximumWidth: Math.ceil(implicitWidth) + 1  // never cut by rounding
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        Row {
            id: trailingRow
            spacing: 2
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
