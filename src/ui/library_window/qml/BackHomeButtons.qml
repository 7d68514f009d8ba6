import QtQuick
import QtQuick.Controls
import Pelko

// Back and home in one capsule, shown by the top bar on the page of a single
// capture, person or company. Both halves are always enabled.
Rectangle {
    id: capsule
    signal back()
    signal home()

    implicitWidth: row.implicitWidth
    implicitHeight: 28
    radius: height / 2
    color: Theme.paper
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, 0.1)

    component CapsuleIcon: Item {
        id: half
        activeFocusOnTab: true
        property string symbol
        property string help
        signal clicked()
        implicitWidth: 34
        implicitHeight: 28
        Symbol {
            anchors.centerIn: parent
            name: half.symbol
            size: 12.5
            color: halfHover.hovered ? Theme.ink : Theme.inkDim
        }
        HoverHandler { id: halfHover }
        TapHandler { onTapped: half.clicked() }
        ToolTipText { shown: halfHover.hovered; text: help; delay: 600 }
    }

    Row {
        id: row
        CapsuleIcon {
            objectName: "backButton"
            symbol: "chevron.left"
            help: "Back (Ctrl+[)"
            onClicked: capsule.back()
        }
        Rectangle {
            width: 1
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.inkLine
        }
        CapsuleIcon {
            objectName: "homeButton"
            symbol: "house"
            help: "Home (Ctrl+Shift+H)"
            onClicked: capsule.home()
        }
    }
}
