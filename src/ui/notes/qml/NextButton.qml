import QtQuick
import Pelko

// The larger capsule of the "Next" row: an app icon or a symbol, then the
// title. Disabled, it keeps its pale look under the pointer.
Rectangle {
    id: button
    property string symbol
    property string icon
    property string title
    property string help
    readonly property bool hover: area.containsMouse
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true

    implicitWidth: row.implicitWidth + 22
    implicitHeight: 28
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Qt.rgba(0, 0, 0, hover && enabled ? 0.08 : 0.045)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        AppIcon {
            visible: button.icon !== ""
            source: button.icon
            size: 15
            anchors.verticalCenter: parent.verticalCenter
        }
        Symbol {
            visible: button.icon === "" && url !== ""
            name: button.icon === "" ? button.symbol : ""
            size: 10.5
            color: label.color
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: label
            text: button.title
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: button.enabled ? Theme.ink : Theme.inkFaint
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (button.enabled) button.clicked()
    }
    ToolTipText { shown: area.containsMouse; text: button.help }
}
