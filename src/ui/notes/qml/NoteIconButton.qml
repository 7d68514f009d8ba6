import QtQuick
import Pelko

// The round icon button of a note page's bars: the symbol dim at rest, inked
// on a faint disc under the pointer; the whole disc takes the click.
Item {
    id: button
    property string symbol
    property string help
    readonly property bool hover: area.containsMouse
    signal clicked()
    // Tab reaches it; Return, Enter or Space presses it (KeyboardFocus).
    activeFocusOnTab: true

    implicitWidth: 26
    implicitHeight: 26

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: button.hover ? Qt.rgba(0, 0, 0, 0.05) : "transparent"
    }
    Symbol {
        anchors.centerIn: parent
        name: button.symbol
        size: 11.5
        color: button.hover ? Theme.ink : Theme.inkDim
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    ToolTipText { shown: button.hover; text: button.help }
}
