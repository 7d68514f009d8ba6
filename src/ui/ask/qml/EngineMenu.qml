import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The slash list of an ask box: the first seven of `engines` (entries of
// AskBoxEngines.slashEngines), the row at `highlighted` marked, `run(engine)`
// on a click; a message line when there is no engine. The highlight belongs to
// the caller. Stretches to the width it is given.
Item {
    id: menu
    property var engines: []
    property string query
    property int highlighted: 0
    signal run(var engine)

    readonly property var shown: engines.slice(0, 7)
    readonly property color ink: Theme.ink

    implicitWidth: column.implicitWidth + 10
    implicitHeight: column.implicitHeight + 10

    // A soft shadow 8 below, fading out over about 16.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            anchors.fill: parent
            anchors.margins: -(index + 1) * 2
            anchors.topMargin: 8 - (index + 1) * 2
            anchors.bottomMargin: -8 - (index + 1) * 2
            radius: 14 + (index + 1) * 2
            color: Qt.rgba(0, 0, 0, 0.02)
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.paper
        border.width: 1
        border.color: Qt.rgba(menu.ink.r, menu.ink.g, menu.ink.b, 0.08)
    }

    Column {
        id: column
        x: 5
        y: 5
        width: menu.width - 10
        spacing: 1

        Text {
            textFormat: Text.PlainText
            objectName: "emptyMessage"
            visible: menu.engines.length === 0
            leftPadding: 10
            rightPadding: 10
            topPadding: 8
            bottomPadding: 8
            text: menu.query === "" ? "No engines run here yet" : "No engine called “" + menu.query + "” here"
            color: Theme.inkDim
            font.pixelSize: 12
        }
        Repeater {
            model: menu.shown
            Rectangle {
                id: row
                activeFocusOnTab: true
                required property var modelData
                required property int index
                objectName: "engineRow-" + modelData.id
                readonly property bool highlighted: index === menu.highlighted
                width: column.width
                implicitWidth: content.implicitWidth + 20
                height: 32
                radius: 8
                color: highlighted ? Qt.rgba(menu.ink.r, menu.ink.g, menu.ink.b, 0.06) : "transparent"
                RowLayout {
                    id: content
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 10
                    Item {
                        implicitWidth: 16
                        implicitHeight: 16
                        Symbol {
                            anchors.centerIn: parent
                            name: row.modelData.icon
                            color: Theme.inkDim
                            size: 12.5
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: row.modelData.name
                        color: Theme.ink
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        maximumLineCount: 1
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: "/" + row.modelData.shortcut
                        color: Theme.inkFaint
                        font.pixelSize: 12
                        font.family: "monospace"
                        maximumLineCount: 1
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 8
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: row.modelData.resultLabel
                        color: Theme.inkDim
                        font.pixelSize: 12  // 11.5, rounded: pixel sizes are whole
                        maximumLineCount: 1
                    }
                }
                HoverHandler { id: rowHover }
                TapHandler { onTapped: menu.run(row.modelData) }
                ToolTipText { shown: rowHover.hovered && row.modelData.description !== ""; text: row.modelData.description; delay: 600 }
            }
        }
    }
}
