import QtQuick
import Pelko

// A check box with its label; a click anywhere on either reports `toggled`.
Item {
    id: check
    activeFocusOnTab: true
    property string label
    property bool on: false
    signal toggled()

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(15, caption.implicitHeight)

    Row {
        id: row
        spacing: 6
        anchors.verticalCenter: parent.verticalCenter
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 15
            height: 15
            radius: 4
            color: check.on ? "black" : "transparent"
            border.width: check.on ? 0 : 1.5
            border.color: Qt.rgba(0.79, 0.80, 0.81, 1)
            Symbol {
                anchors.centerIn: parent
                visible: check.on
                name: "checkmark"
                color: "white"
                size: 9
            }
        }
        Text {
            textFormat: Text.PlainText
            id: caption
            anchors.verticalCenter: parent.verticalCenter
            text: check.label
            color: Theme.ink
            font.pixelSize: 13
        }
    }
    TapHandler { onTapped: check.toggled() }
}
