import QtQuick
import Pelko

// One engine offered as a one-tap chip: a "/" and the engine's name.
Rectangle {
    id: chip
    property string name
    property string help
    readonly property bool hover: area.containsMouse
    signal clicked()

    implicitWidth: row.implicitWidth + 22
    implicitHeight: 28
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Qt.rgba(0, 0, 0, hover ? 0.08 : 0.045)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Text { text: "/"; font.pixelSize: 12; font.weight: Font.DemiBold; color: Theme.inkFaint }
        Text { text: chip.name; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.Medium; color: Theme.ink }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: chip.clicked()
    }
    ToolTipText { shown: area.containsMouse; text: chip.help }
}
