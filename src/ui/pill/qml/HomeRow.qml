import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// One entry of the home list, 40 high: its tile, title and detail, its
// extras (on the selected row, or always when pinned), the running time or
// trailing text, and a dismiss cross that shows while the pointer is over the
// row. Pointing selects an entry that has an action, a click runs it, a
// secondary click asks the page for the entry's menu. For assistive
// technologies the row is one button (title and detail; its press runs the
// action); the extras and the cross are buttons of their own.
Item {
    id: row
    required property var entry
    required property bool selected
    required property HomePageModel page
    signal menuRequested(real x, real y)

    // Pointing at an entry with an action selects it (once the pointer moves).
    function pointed() {
        if (!row.entry.hasAction)
            return
        const at = area.mapToGlobal(area.mouseX, area.mouseY)
        row.page.pointerAt(row.entry.id, at.x, at.y)
    }

    readonly property bool hovered: area.containsMouse || dismissArea.containsMouse
    readonly property bool showsExtras: selected || entry.pinExtras
    implicitHeight: 40
    implicitWidth: line.implicitWidth + 16

    Accessible.role: entry.hasAction ? Accessible.Button : Accessible.StaticText
    Accessible.name: entry.detail !== "" ? entry.title + ", " + entry.detail : entry.title
    Accessible.onPressAction: row.page.activate(row.entry.id)

    Rectangle {
        objectName: "rowCard"
        anchors.fill: parent
        radius: 8
        antialiasing: true
        color: row.selected && row.entry.hasAction ? Theme.pillCard : "transparent"
    }
    // The whole row takes the pointer, its empty parts included; the buttons
    // on top take their own clicks.
    MouseArea {
        id: area
        activeFocusOnTab: true
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onEntered: row.pointed()
        onPositionChanged: row.pointed()
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                row.menuRequested(mouse.x, mouse.y)
            else
                row.page.activate(row.entry.id)
        }
    }
    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 10

        HomeTile { tile: row.entry.tile }
        // The title keeps its width before the detail gives way; both stay on one line.
        Item {
            id: texts
            Layout.fillWidth: true
            Layout.rightMargin: 8
            implicitHeight: title.implicitHeight
            Text {
                id: title
                objectName: "rowTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, texts.width)
                text: row.entry.title
                textFormat: Text.PlainText
                font: PillFont.label
                color: row.entry.untitled ? Theme.pillTextDim : Theme.pillText
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                objectName: "rowDetail"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.entry.detail !== "" && width > 0
                x: title.width + 10
                width: Math.max(0, Math.min(implicitWidth, texts.width - x))
                text: row.entry.detail
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.pillTextDim
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        Repeater {
            model: row.showsExtras ? row.entry.extras : []
            PillButton {
                required property string modelData
                required property int index
                objectName: "extra:" + modelData
                text: modelData
                kind: "quiet"
                small: true
                onClicked: row.page.runExtra(row.entry.id, index)
            }
        }
        ElapsedText {
            objectName: "rowElapsed"
            visible: row.entry.hasElapsed
            start: visible ? row.entry.elapsedSince : new Date()
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.pillTextDim
        }
        Text {
            objectName: "rowTrailing"
            visible: row.entry.trailing !== "" && !row.entry.hasElapsed
            text: row.entry.trailing
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.pillTextDim
            maximumLineCount: 1
        }
        Item {
            objectName: "dismissButton"
            visible: row.entry.canDismiss
            implicitWidth: 22
            implicitHeight: 22
            opacity: row.hovered ? 1 : 0
            Accessible.role: Accessible.Button
            Accessible.name: "Dismiss"
            Accessible.onPressAction: row.page.dismiss(row.entry.id)
            Symbol {
                anchors.centerIn: parent
                name: "xmark"
                size: 9
                color: Theme.pillTextDim
            }
            MouseArea {
                id: dismissArea
                activeFocusOnTab: true
                anchors.fill: parent
                hoverEnabled: true
                containmentMask: QtObject {
                    function contains(point: point): bool {
                        return Math.hypot(point.x - 11, point.y - 11) <= 11
                    }
                }
                onClicked: row.page.dismiss(row.entry.id)
            }
            ToolTipText { shown: dismissArea.containsMouse; text: "Dismiss"; delay: 700 }
        }
    }
}
