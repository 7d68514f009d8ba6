import QtQuick
import Pelko

// A compact segmented switch. `items` holds {value, title, count} entries
// (count may be left out); `selection` is the chosen value. Choosing a segment
// sets `selection` and emits chosen(value).
Rectangle {
    id: tabs
    property var items: []
    property var selection
    signal chosen(var value)

    readonly property int selectedIndex: {
        for (let i = 0; i < items.length; ++i) {
            if (items[i].value === selection)
                return i
        }
        return -1
    }

    width: implicitWidth
    height: implicitHeight
    implicitWidth: row.implicitWidth + 4
    implicitHeight: row.implicitHeight + 4
    radius: 8
    color: Qt.rgba(0, 0, 0, 0.06)

    // The selected segment's paper card; it slides to the new selection.
    Item {
        id: highlight
        readonly property Item target: tabs.selectedIndex >= 0 && tabs.selectedIndex < repeater.count
                                       ? repeater.itemAt(tabs.selectedIndex) : null
        visible: target !== null
        x: 2 + (target ? target.x : 0)
        y: 2
        width: target ? target.width : 0
        height: 24
        Behavior on x { NumberAnimation { duration: Theme.quickDuration; easing: Theme.quickEasing } }
        Behavior on width { NumberAnimation { duration: Theme.quickDuration; easing: Theme.quickEasing } }
        Rectangle {
            // the shadow: black at 10 %, one point down
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.1)
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Theme.paper
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.08)
        }
    }

    Row {
        id: row
        x: 2
        y: 2
        spacing: 2
        Repeater {
            id: repeater
            model: tabs.items
            Item {
                id: segment
                activeFocusOnTab: true
                required property var modelData
                required property int index
                readonly property bool selected: index === tabs.selectedIndex
                readonly property bool hover: hoverHandler.hovered
                readonly property bool hasCount: modelData.count !== undefined && modelData.count !== null
                objectName: "segment" + index
                width: label.implicitWidth + 24
                height: 24

                Row {
                    id: label
                    anchors.centerIn: parent
                    spacing: 5
                    Text {
                        textFormat: Text.PlainText
                        text: segment.modelData.title
                        color: segment.selected || segment.hover ? Theme.ink : Theme.inkDim
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: segment.hasCount
                        text: segment.hasCount ? String(segment.modelData.count) : ""
                        color: Theme.inkFaint
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
                HoverHandler { id: hoverHandler }
                TapHandler {
                    onTapped: {
                        tabs.selection = segment.modelData.value
                        tabs.chosen(segment.modelData.value)
                    }
                }
            }
        }
    }
}
