import QtQuick
import QtQuick.Controls
import Pelko

// The agent switch of the ask boxes: a capsule naming the agent that answers
// Ask now, opening a menu of both with a check mark at the current one.
Rectangle {
    id: capsule
    activeFocusOnTab: true
    readonly property bool hover: hoverHandler.hovered
    readonly property color tint: hover ? Theme.ink : Theme.inkDim
    readonly property alias choice: agents
    readonly property alias menu: menu

    ProviderChoice { id: agents }

    implicitWidth: label.implicitWidth + 18
    implicitHeight: 26
    width: implicitWidth
    radius: height / 2
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, hover ? 0.08 : 0.05)

    Row {
        id: label
        anchors.centerIn: parent
        spacing: 4
        Text {
            textFormat: Text.PlainText
            objectName: "providerTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: agents.title
            color: capsule.tint
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            color: capsule.tint
            size: 8.5
        }
    }
    HoverHandler { id: hoverHandler }
    TapHandler { onTapped: menu.popup(capsule, 0, capsule.height) }
    ToolTipText { shown: hover && !menu.visible; text: agents.help; delay: 600 }

    Menu {
        id: menu
        AgentItem { agent: "claude" }
        AgentItem { agent: "codex" }
    }

    component AgentItem: MenuItem {
        required property string agent
        readonly property bool current: agent === agents.current
        objectName: "agent-" + agent
        text: agents.titleFor(agent)
        icon.source: current ? SharedViews.symbol("checkmark", Theme.ink) : ""
        icon.color: "transparent"
        onTriggered: agents.choose(agent)
    }
}
