import QtQuick
import QtQuick.Controls
import Pelko

// One engine in the gallery: icon tile, name and shortcut, description, the
// scope and result tags and the uses of the last 30 days. A click anywhere
// opens it.
Rectangle {
    id: card
    activeFocusOnTab: true
    property var engine: ({})
    readonly property bool hover: hoverHandler.hovered
    signal open()

    objectName: "engineCard-" + (engine.id || "")
    implicitHeight: Math.max(150, 26 + header.height + about.implicitHeight + tags.height + 16)
    radius: 14
    color: Theme.paper
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, hover ? 0.14 : 0.075)

    Rectangle {  // the hover shadow
        z: -1
        visible: card.hover
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: -8
        radius: card.radius
        color: Qt.rgba(0, 0, 0, 0.05)
    }

    Item {
        id: content
        x: 14
        y: 14
        width: card.width - 28
        height: card.height - 26
        Row {
            id: header
            width: parent.width
            spacing: 10
            EngineSquircle {
                anchors.verticalCenter: parent.verticalCenter
                icon: card.engine.icon || ""
                size: 30
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: header.width - 40
                spacing: 1
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: card.engine.name || ""
                    color: Theme.ink
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: "/" + (card.engine.shortcut || "")
                    color: Theme.inkFaint
                    font.family: "monospace"
                    font.pixelSize: 11
                    elide: Text.ElideRight
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            id: about
            y: header.height + 8
            width: parent.width
            text: card.engine.description ? card.engine.description : "No description yet."
            color: Theme.inkDim
            font.pixelSize: 13
            lineHeight: 1.15
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignTop
        }
        Item {
            id: tags
            anchors.bottom: parent.bottom
            width: parent.width
            implicitHeight: Math.max(flow.height, uses.implicitHeight)
            height: implicitHeight
            EngineFlow {
                id: flow
                width: parent.width - (uses.visible ? uses.implicitWidth + 8 : 0)
                spacing: 5
                lineSpacing: 5
                EngineTag { text: card.engine.scopeTag || "" }
                EngineTag { objectName: "resultTag"; text: card.engine.resultTag || "" }
            }
            Text {
                textFormat: Text.PlainText
                id: uses
                objectName: "usesLabel"
                visible: (card.engine.uses || 0) > 0
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 3
                text: (card.engine.uses || 0) + "× this month"
                color: Theme.inkFaint
                font.pixelSize: 11
            }
        }
    }
    HoverHandler { id: hoverHandler; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: card.open() }
    ToolTipText { shown: hover; text: "Edit " + (engine.name || ""); delay: 800 }
}
