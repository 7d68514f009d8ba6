import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The note editor of one capture: the user's notes, the enhanced notes or
// the hand-offs, by `tab` (which the host owns: `tabPicked` tells it), with
// a status line above. Its logic is NotePaneModel's.
Item {
    id: pane
    property string captureID
    property int style: 0           // 0 window, 1 page
    property int tab: 0             // MeetingNotesTab: 0 mine, 1 enhanced, 2 handoffs
    property bool scrolls: true
    property string handoffEngine
    readonly property alias model: notes
    signal tabPicked(int tab)

    NotePaneModel {
        id: notes
        captureID: pane.captureID
        style: pane.style
        onTabChanged: if (tab !== pane.tab) pane.tabPicked(tab)
    }
    Binding { target: notes; property: "tab"; value: pane.tab }

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0

        // Back to the notes from the hand-offs.
        Item {
            visible: notes.tab === 2
            Layout.preferredHeight: back.implicitHeight + 4
            Layout.fillWidth: true
            Item {
                id: back
                objectName: "backToNotes"
                implicitWidth: backRow.implicitWidth
                implicitHeight: backRow.implicitHeight
                Row {
                    id: backRow
                    spacing: 5
                    Symbol { name: "chevron.left"; size: 10; color: Theme.inkDim; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Notes"; font.pixelSize: 13; font.weight: Font.Medium; color: Theme.inkDim }
                }
                MouseArea { activeFocusOnTab: true; id: backArea; anchors.fill: parent; hoverEnabled: true; onClicked: notes.backToNotes() }
                ToolTipText { shown: backArea.containsMouse; text: "Back to the notes" }
            }
        }

        // The tab row.
        RowLayout {
            objectName: "tabRow"
            visible: notes.showTabRow
            spacing: 10
            Layout.fillWidth: true
            Layout.bottomMargin: 18 - 0
            SegmentedTabs {
                items: notes.tabItems
                selection: notes.tab
                onChosen: value => notes.tab = value
            }
            Item { Layout.fillWidth: true }
            Item {
                id: regenerate
                objectName: "regenerate"
                visible: notes.showRegenerate
                enabled: !notes.enhancing
                opacity: enabled ? 1 : 0.5
                implicitWidth: regenerateRow.implicitWidth
                implicitHeight: regenerateRow.implicitHeight
                Row {
                    id: regenerateRow
                    spacing: 4
                    Symbol { name: "arrow.clockwise"; size: 11; color: Theme.inkDim; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Regenerate"; font.pixelSize: 12; font.weight: Font.Medium; color: Theme.inkDim }
                }
                MouseArea { activeFocusOnTab: true; id: regenerateArea; anchors.fill: parent; hoverEnabled: true; onClicked: notes.regenerate() }
                ToolTipText { shown: regenerateArea.containsMouse; text: "Enhance again from your notes and the transcript" }
            }
            Item {
                objectName: "engineMenu"
                visible: notes.showEngineMenu
                implicitWidth: menuRow.implicitWidth
                implicitHeight: menuRow.implicitHeight
                Row {
                    id: menuRow
                    spacing: 5
                    Symbol { name: "sparkles"; size: 10.5; color: Theme.inkDim; anchors.verticalCenter: parent.verticalCenter }
                    Text { textFormat: Text.PlainText; text: notes.engineMenuLabel; font.pixelSize: 12; color: Theme.inkDim }
                    Symbol { name: "chevron.down"; size: 8.5; color: Theme.inkDim; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea { activeFocusOnTab: true; id: menuArea; anchors.fill: parent; hoverEnabled: true; onClicked: engineMenu.popup() }
                ToolTipText { shown: menuArea.containsMouse; text: "Enhance again, or run another engine on this meeting" }
                Menu {
                    id: engineMenu
                    MenuItem { text: "Enhance again"; enabled: !notes.enhancing; onTriggered: notes.regenerate() }
                    MenuSeparator { visible: notes.menuEngines.length > 0 }
                    MenuRows {
                        into: engineMenu
                        first: 2
                        model: notes.menuEngines
                        delegate: MenuItem {
                            required property var modelData
                            text: modelData.name
                            onTriggered: notes.runEngine(modelData.id)
                        }
                    }
                }
            }
        }

        // The status line.
        RowLayout {
            objectName: "status"
            visible: notes.showStatus
            spacing: 7
            Layout.fillWidth: true
            Layout.bottomMargin: pane.style === 0 ? 12 : 14
            RecordDot { visible: notes.statusKind === "live"; size: 7 }
            PelkoMark {
                visible: notes.statusKind === "enhancing"
                size: 10
                spinning: visible
                Layout.preferredWidth: 14
            }
            Symbol { visible: notes.statusKind === "failed"; name: "exclamationmark.triangle.fill"; size: 11; color: Theme.warnText }
            Rectangle {
                visible: notes.statusKind === "enhanced" || notes.statusKind === "notes"
                width: 7; height: 7; radius: 3.5
                color: notes.statusKind === "enhanced" ? Theme.readyText : Theme.inkFaint
            }
            Text {
                textFormat: Text.PlainText
                visible: notes.statusKind === "live"
                text: notes.liveWords
                font.pixelSize: 12
                color: Theme.inkDim
            }
            ElapsedText {
                visible: notes.statusKind === "live"
                start: notes.liveStartedAt
                font.pixelSize: 12
                color: Theme.inkDim
            }
            Text {
                objectName: "statusText"
                Layout.fillWidth: true
                text: notes.statusKind === "live" ? notes.liveTrailer : notes.statusText
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.italic: notes.statusKind === "live" && notes.liveTrailer.indexOf("“") === 2
                color: notes.statusKind === "live" ? Theme.inkFaint : Theme.inkDim
                elide: notes.statusKind === "live" ? Text.ElideLeft : Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                visible: notes.statusKind === "failed"
                text: "Try again"
                font.pixelSize: 12
                font.underline: true
                color: Theme.accent
                MouseArea { activeFocusOnTab: true; anchors.fill: parent; onClicked: notes.regenerate() }
            }
        }

        // A save that failed, or a notes.md that could not be read.
        Text {
            objectName: "draftNotice"
            visible: text !== ""
            Layout.fillWidth: true
            text: notes.draft ? notes.draft.notice : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.warnText
        }

        // The content.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: pane.scrolls ? -1 : enhancedText.contentHeight
            clip: pane.scrolls

            ScrollView {
                id: editorScroll
                ScrollBar.vertical: AppScrollBar {}
                ScrollBar.horizontal: AppScrollBar {}
                visible: notes.content === "editor"
                anchors.fill: parent
                anchors.leftMargin: -5
                TextArea {
                    id: editor
                    objectName: "noteEditor"
                    focus: true
                    readOnly: !pane.scrolls
                    text: notes.draft ? notes.draft.text : ""
                    onTextChanged: if (notes.draft && text !== notes.draft.text) notes.draft.text = text
                    placeholderText: "Write notes. A few words per point is enough.\nA heading tells Corvalint Bar what you care about."
                    placeholderTextColor: Qt.rgba(Theme.inkFaint.r, Theme.inkFaint.g, Theme.inkFaint.b, Theme.inkFaint.a * 0.8)
                    font.pixelSize: Math.round(notes.textSize)
                    color: Theme.ink
                    wrapMode: TextArea.Wrap
                    leftPadding: 5
                    topPadding: 1
                    background: Rectangle { color: Theme.paper }
                }
            }

            EnhancedText {
                id: enhancedText
                objectName: "enhancedText"
                visible: notes.content === "enhanced"
                anchors.fill: parent
                interactive: pane.scrolls
                clip: pane.scrolls
                ScrollBar.vertical: AppScrollBar { policy: ScrollBar.AlwaysOff }
                tailGap: 12
                markdown: notes.enhanced
                mine: notes.draft ? notes.draft.text : ""
                size: notes.textSize
            }

            NotePlaceholder {
                objectName: "placeholder"
                visible: notes.content === "placeholder"
                width: parent.width
            }

            AsyncLoader {
                anchors.fill: parent
                active: notes.content === "handoffs"
                sourceComponent: HandoffPage {
                    captureID: pane.captureID
                    scrolls: pane.scrolls
                    initialEngine: pane.handoffEngine
                    sidePadding: 0
                }
            }
        }
    }
}
