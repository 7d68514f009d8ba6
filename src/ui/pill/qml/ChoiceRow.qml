import QtQuick
import QtQuick.Layouts
import Pelko

// One choice of the engine chooser: its symbol, title and dim detail, and a
// chevron that lights up under the pointer. The whole row is the button.
Item {
    id: row
    property string symbol
    property string title
    property string detail
    property bool hasDetail: false
    signal chosen()

    readonly property bool hover: area.containsMouse
    implicitHeight: 38

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: row.chosen()

    PillHairline { anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top }
    RowLayout {
        anchors.fill: parent
        spacing: 10
        Item {
            implicitWidth: 16
            implicitHeight: 16
            Symbol {
                anchors.centerIn: parent
                name: row.symbol
                color: Theme.pillText
                size: 12.5
            }
        }
        Text {
            text: row.title
            textFormat: Text.PlainText
            font: PillFont.label
            color: Theme.pillText
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.maximumWidth: Math.ceil(implicitWidth) + 1
            Layout.fillWidth: true
        }
        Text {
            visible: row.hasDetail
            text: row.detail
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.pillTextDim
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.maximumWidth: Math.ceil(implicitWidth) + 1
            Layout.fillWidth: true
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 6 }
        Symbol {
            name: "chevron.right"
            color: row.hover ? Theme.pillText : Theme.pillTextFaint
            size: 9.5
        }
    }
    MouseArea {
        id: area
        activeFocusOnTab: true
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.chosen()
    }
}
