import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// What engines wrote for one capture: engine chips, the chosen engine's
// sections, the run state of an engine without output, and the footer.
// Everything shown comes from HandoffPageModel.
Rectangle {
    id: view
    objectName: "handoffsView"
    property string captureID
    property bool scrolls: true
    property string initialEngine
    property real sidePadding: 24
    readonly property alias model: page

    color: Theme.paper

    HandoffPageModel {
        id: page
        objectName: "handoffPage"
        captureID: view.captureID
        scrolls: view.scrolls
        initialEngine: view.initialEngine
    }
    Component.onCompleted: page.appear()

    // ----- No current engine: the engine cards --------------------------------
    Column {
        id: emptyState
        visible: !page.hasCurrentEngine
        x: view.sidePadding
        y: 24
        width: view.width - 2 * view.sidePadding
        spacing: 16

        Text {
            textFormat: Text.PlainText
            text: page.emptyTitle
            color: Theme.ink
            font.family: "serif"
            font.pixelSize: 20
            font.weight: Font.Medium
        }
        Text {
            textFormat: Text.PlainText
            text: page.emptyText
            color: Theme.inkDim
            font.pixelSize: 13
        }
        Row {
            spacing: 12
            Repeater {
                model: page.engines
                EngineCard {}
            }
        }
        Repeater {
            model: page.warnings
            Row {
                required property string modelData
                spacing: 5
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.triangle"
                    color: Theme.warnText
                    size: 12
                }
                Text {
                    textFormat: Text.PlainText
                    text: modelData
                    color: Theme.warnText
                    font.pixelSize: 12
                }
            }
        }
    }

    // ----- A current engine ---------------------------------------------------------
    ColumnLayout {
        visible: page.hasCurrentEngine
        anchors.fill: parent
        anchors.leftMargin: view.sidePadding
        anchors.rightMargin: view.sidePadding
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.topMargin: 18
            implicitHeight: Math.max(chipFlow.implicitHeight, copyButton.visible ? copyButton.height : 0)
            EngineFlow {
                id: chipFlow
                width: parent.width - (copyButton.visible ? copyButton.width + 8 : 0) - 8
                spacing: 6
                lineSpacing: 6
                Repeater {
                    model: page.chips
                    EngineChip {}
                }
            }
            EngineButton {
                id: copyButton
                anchors.right: parent.right
                visible: page.currentHasOutput
                kind: "quiet"
                small: true
                text: page.copyTitle
                symbol: page.copySymbol
                onClicked: page.copy()
            }
        }

        Item {
            visible: page.currentHasOutput && page.showsTabs
            Layout.fillWidth: true
            Layout.topMargin: 16
            implicitHeight: tabRow.height
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.inkLine
            }
            Row {
                id: tabRow
                spacing: 18
                Repeater {
                    model: page.sectionLabels
                    SectionTab {}
                }
            }
        }

        Flickable {
            id: bodyScroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            interactive: page.scrolls
            contentWidth: width
            contentHeight: body.height + 40
            ScrollBar.vertical: AppScrollBar {
                objectName: "pageScrollBar"
                policy: page.scrolls && bodyScroll.contentHeight > bodyScroll.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            Loader {
                id: body
                y: 20
                width: bodyScroll.width - 12
                sourceComponent: {
                    switch (page.bodyKind) {
                    case "strip": return stripBody
                    case "grid": return gridBody
                    case "markdown": return markdownBody
                    case "running": return runningBody
                    case "failed": return failedBody
                    case "notRun": return notRunBody
                    }
                    return null
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.inkLine
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 8
            ActionBar {
                visible: page.currentHasOutput
                sectionTitle: page.sectionTitle
                sectionBody: page.sectionBody
                captureID: view.captureID
            }
            Row {
                activeFocusOnTab: true
                visible: !page.currentHasOutput
                spacing: 5
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "folder"
                    color: Theme.inkDim
                    size: 13
                }
                Text {
                    textFormat: Text.PlainText
                    text: page.folderLabel
                    color: Theme.inkDim
                    font.pixelSize: 13
                }
                TapHandler { onTapped: page.revealFolder() }
            }
            Item { Layout.fillWidth: true }
            Text {
                textFormat: Text.PlainText
                activeFocusOnTab: true
                objectName: "runMenuButton"
                text: page.menuTitle
                color: Theme.inkDim
                font.pixelSize: 13
                TapHandler { onTapped: runMenu.popup() }
                Menu {
                    id: runMenu
                    MenuRows {
                        into: runMenu
                        model: page.engines
                        MenuItem {
                            required property var modelData
                            text: modelData.name
                            onTriggered: page.runAnother(modelData.id)
                        }
                    }
                }
            }
        }
    }

    // ----- Bodies ---------------------------------------------------------------------
    Component {
        id: markdownBody
        MarkdownText { markdown: page.sectionBody; wholeFile: page.currentFile; wholeText: "Open the whole hand-off" }
    }
    Component {
        id: gridBody
        SlideGrid { slides: page.gridSlides }
    }
    Component {
        id: stripBody
        SlideStrip {
            captureID: view.captureID
            set: page.slideSet
            files: page.slideFiles
            scrolls: true
        }
    }
    Component {
        id: runningBody
        Text {
            textFormat: Text.PlainText
            topPadding: 4
            text: page.runningText
            color: Theme.inkDim
            font.pixelSize: 13
        }
    }
    Component {
        id: failedBody
        Column {
            spacing: 12
            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                text: page.failureMessage
                color: Theme.homeWarn
                font.pixelSize: 13
            }
            EngineButton {
                text: page.runButtonTitle
                onClicked: page.runCurrent()
            }
        }
    }
    Component {
        id: notRunBody
        Column {
            EngineButton {
                text: page.runButtonTitle
                onClicked: page.runCurrent()
            }
        }
    }

    // ----- Pieces -----------------------------------------------------------------------
    component EngineChip: Rectangle {
        id: chip
        activeFocusOnTab: true
        required property var modelData
        readonly property bool selected: modelData.selected
        readonly property color textColor: selected ? Theme.ink : Theme.inkDim
        objectName: "chip-" + modelData.id
        implicitWidth: chipRow.implicitWidth + 24
        implicitHeight: chipRow.implicitHeight + 14
        radius: height / 2
        color: selected ? Theme.paper : Theme.homeFill
        border.width: selected ? 1 : 0
        border.color: Qt.rgba(0, 0, 0, 0.12)
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: chip.modelData.icon
                color: chip.textColor
                size: 12
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: chip.modelData.name
                color: chip.textColor
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.modelData.state !== "running"
                name: chip.modelData.state === "done" ? "checkmark" : "plus"
                color: chip.modelData.state === "done" ? chip.textColor : Theme.inkFaint
                size: 10
            }
            PelkoMark {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.modelData.state === "running"
                size: 10
                color: chip.textColor
                spinning: visible
            }
        }
        ToolTipText { shown: chipHover.hovered; text: modelData.tooltip; delay: 600 }
        HoverHandler { id: chipHover }
        TapHandler { onTapped: page.tapChip(chip.modelData.id) }
    }

    component SectionTab: Item {
        id: tab
        activeFocusOnTab: true
        required property string modelData
        required property int index
        readonly property bool selected: index === page.shownSection
        implicitWidth: tabText.implicitWidth
        implicitHeight: tabText.implicitHeight + 10
        Text {
            textFormat: Text.PlainText
            id: tabText
            text: tab.modelData
            color: tab.selected ? Theme.ink : Theme.inkFaint
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 2
            color: tab.selected ? Theme.ink : "transparent"
        }
        TapHandler { onTapped: page.chooseSection(tab.index) }
    }

    component EngineCard: Rectangle {
        id: card
        activeFocusOnTab: true
        required property var modelData
        width: 170
        height: 100
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: Theme.inkLine
        Column {
            anchors.centerIn: parent
            width: parent.width - 20
            spacing: 6
            Symbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: card.modelData.icon
                color: Theme.inkDim
                size: 14
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: card.modelData.name
                color: Theme.ink
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: card.modelData.description
                color: Theme.inkDim
                font.pixelSize: 11
            }
        }
        TapHandler { onTapped: page.tapCard(card.modelData.id) }
    }
}
