import QtQuick
import QtQuick.Controls
import Pelko

// The ask box at the foot of a page (AskDockModel): the conversation panel,
// the chips row or the slash menu, and the bar with its field. `scope` is an
// ask scope token; with `scrolls` false the field is a label and the panel
// grows inside the host's own scrolling.
Item {
    id: dock
    property string scope: "library"
    property bool scrolls: true
    readonly property alias model: dockModel
    readonly property alias field: field

    implicitHeight: stack.implicitHeight + 28
    implicitWidth: 720

    AskDockModel {
        id: dockModel
        scope: dock.scope
        onBlurField: field.focus = false
    }
    Component.onCompleted: dockModel.appear()

    HoverHandler { onHoveredChanged: dockModel.hover = hovered }

    Column {
        id: stack
        y: 14
        width: Math.min(720, dock.width)
        x: (dock.width - width) / 2
        spacing: 8

        // ----- The conversation panel -----------------------------------------
        Rectangle {
            id: panel
            objectName: "dockPanel"
            visible: dockModel.open && dockModel.threadID !== ""
            width: parent.width
            height: visible ? header.height + conversation.height : 0
            radius: 18
            color: Theme.paper
            border.width: 1
            border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)

            Item {
                id: header
                width: parent.width
                height: 42
                Row {
                    id: earlier
                    activeFocusOnTab: true
                    objectName: "earlierChats"
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Symbol { name: "clock.arrow.circlepath"; size: 12; color: Theme.ink; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "panelTitle"
                        text: dockModel.panelTitle
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: Theme.ink
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, header.width - 160)
                    }
                    Symbol { name: "chevron.down"; size: 9; color: Theme.inkDim; anchors.verticalCenter: parent.verticalCenter }
                    HoverHandler { id: earlierHover }
                    ToolTipText { shown: earlierHover.hovered; text: "Earlier chats"; delay: 600 }
                    TapHandler { onTapped: earlierMenu.popup(earlier, 0, earlier.height + 2) }
                    Menu {
                        id: earlierMenu
                        MenuRows {
                            into: earlierMenu
                            model: dockModel.earlierChats
                            delegate: MenuItem {
                                required property var modelData
                                text: modelData.title
                                onTriggered: dockModel.showThread(modelData.id)
                            }
                        }
                    }
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    PanelButton {
                        symbol: "square.and.pencil"; help: "New chat"
                        onClicked: { dockModel.newChat(); field.forceActiveFocus() }
                    }
                    PanelButton {
                        symbol: "arrow.up.left.and.arrow.down.right"; help: "Open in Ask Corvalint Bar"
                        onClicked: dockModel.openInAsk()
                    }
                    PanelButton {
                        objectName: "closePanel"
                        symbol: "xmark"; help: "Close (Esc)"
                        onClicked: dockModel.close()
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)
                }
            }

            ChatTurns {
                id: conversation
                objectName: "dockConversation"
                y: header.height
                width: parent.width
                sideMargin: 22
                headGap: 18
                tailGap: 12
                readonly property real full: contentHeight
                height: dock.scrolls ? Math.max(80, Math.min(410, full)) : full
                // The dock takes the height of its turns: one not yet made
                // stands in as tall as the dock grows.
                standInHeight: 410
                interactive: dock.scrolls && full > height
                clip: true
                ScrollBar.vertical: AppScrollBar {
                    policy: conversation.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                    // A drag of the bar takes the list from its end as the pointer
                    // goes; let go at the end, the list follows it again.
                    onPressedChanged: conversation.following = !pressed && (heldAt > 0 || conversation.atYEnd)
                }
                threadID: dockModel.threadID
                compact: true
                followUp: text => dockModel.send(text)
            }
        }

        // ----- The slash menu or the chips row --------------------------------
        EngineMenu {
            objectName: "dockSlashMenu"
            visible: dockModel.slashMode
            width: parent.width
            engines: dockModel.engines.slashEngines
            query: dockModel.engines.query
            highlighted: dockModel.engines.highlighted
            onRun: engine => dockModel.run(engine.id)
        }
        Item {
            objectName: "chipsRow"
            visible: !dockModel.slashMode && dockModel.showsRow
            width: parent.width
            height: visible ? 32 : 0
            Row {
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Row {
                    visible: dockModel.liveLabel
                    spacing: 5
                    rightPadding: 2
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle { width: 6; height: 6; radius: 3; color: Theme.record; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "This meeting"; font.pixelSize: 12; color: Theme.inkDim }
                }
                Repeater {
                    model: dockModel.chips
                    delegate: SlashChip {
                        required property var modelData
                        name: modelData.name
                        help: modelData.description
                        enabled: !dockModel.busy
                        opacity: enabled ? 1 : 0.5
                        action: () => { if (!dockModel.busy) dockModel.run(modelData.id) }
                    }
                }
            }
            AllEnginesLink {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        // ----- The bar ------------------------------------------------------------
        Rectangle {
            id: bar
            objectName: "dockBar"
            width: parent.width
            height: 52
            radius: 15
            color: Theme.paper
            border.width: 1
            border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, field.activeFocus ? 0.15 : 0.09)

            TextField {
                id: field
                objectName: "dockField"
                visible: dock.scrolls
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: bar.width - 20 - 10 - 10 - provider.width - 10 - trailing.width
                background: null
                padding: 0
                font.pixelSize: 14
                color: Theme.ink
                placeholderText: dockModel.placeholder
                placeholderTextColor: Theme.inkFaint
                onTextChanged: if (text !== dockModel.draft) dockModel.draft = text
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        dockModel.submit()
                    } else if (event.key === Qt.Key_Down) {
                        event.accepted = dockModel.arrow(1)
                    } else if (event.key === Qt.Key_Up) {
                        event.accepted = dockModel.arrow(-1)
                    } else if (event.key === Qt.Key_Escape) {
                        event.accepted = true
                        if (dockModel.escape() === "blur")
                            field.focus = false
                    }
                }
            }
            Text {
                visible: !dock.scrolls
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: field.width
                text: dockModel.draft === "" ? dockModel.placeholder : dockModel.draft
                textFormat: Text.PlainText
                color: dockModel.draft === "" ? Theme.inkFaint : Theme.ink
                font.pixelSize: 14
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Connections {
                target: dockModel
                function onDraftChanged() { if (field.text !== dockModel.draft) field.text = dockModel.draft }
            }
            ProviderMenu {
                id: provider
                anchors.right: trailing.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
            }
            Item {
                id: trailing
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: dockModel.trailing === "spinner" ? 22
                     : dockModel.trailing === "send" ? 32
                     : dockModel.trailing === "chip" ? loneChip.implicitWidth : 0
                height: 32
                PelkoMark {
                    objectName: "dockSpinner"
                    visible: dockModel.trailing === "spinner"
                    spinning: visible
                    anchors.verticalCenter: parent.verticalCenter
                }
                Rectangle {
                    activeFocusOnTab: true
                    objectName: "dockSend"
                    visible: dockModel.trailing === "send"
                    width: 32
                    height: 32
                    radius: 16
                    color: dockModel.sendEnabled ? Theme.ink : Qt.rgba(Theme.inkDim.r, Theme.inkDim.g, Theme.inkDim.b, 0.4)
                    Symbol { anchors.centerIn: parent; name: "arrow.up"; size: 13; color: Theme.paper }
                    HoverHandler { id: sendHover }
                    ToolTipText { shown: sendHover.hovered; text: dockModel.sendHelp; delay: 600 }
                    TapHandler { enabled: dockModel.sendEnabled; onTapped: dockModel.submit() }
                }
                SlashChip {
                    id: loneChip
                    objectName: "loneChip"
                    visible: dockModel.trailing === "chip" && dockModel.chips.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    name: dockModel.chips.length > 0 ? dockModel.chips[0].name : ""
                    help: dockModel.chips.length > 0 ? dockModel.chips[0].description : ""
                    action: () => dockModel.run(dockModel.chips[0].id)
                }
            }
        }
    }
}
