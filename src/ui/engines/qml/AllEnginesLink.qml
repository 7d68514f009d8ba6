import QtQuick
import QtQuick.Controls
import Pelko

// "All engines": brings the Library window forward on its Engines page.
Item {
    id: link
    activeFocusOnTab: true
    readonly property bool hover: hoverHandler.hovered
    readonly property color tint: hover ? Theme.ink : Theme.inkDim

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        spacing: 5
        EnginesGlyph {
            anchors.verticalCenter: parent.verticalCenter
            size: 15
            color: link.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "All engines"
            color: link.tint
            font.pixelSize: 12
        }
    }
    HoverHandler { id: hoverHandler }
    TapHandler { onTapped: EnginePickers.openEnginesPage() }
    ToolTipText { shown: hover; text: "Open the engines gallery"; delay: 600 }
}
