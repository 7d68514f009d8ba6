import QtQuick
import QtQuick.Layouts
import Pelko

// One capture as a document: a way into the Library, the title, the facts as
// chips, the note pane, the "Next" row after the meeting and the status line.
Item {
    id: page
    property string captureID
    property int tab: 0
    property bool scrolls: true
    readonly property alias model: doc
    readonly property alias pane: notePane
    signal tabPicked(int tab)

    // The draft is read afresh for each capture the document is given.
    NoteDocumentModel {
        id: doc
        captureID: page.captureID
        onCaptureIDChanged: if (draft) draft.refresh()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 30
        anchors.rightMargin: 30
        anchors.bottomMargin: 18
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            spacing: 4
            Item { Layout.fillWidth: true }
            Item {
                objectName: "openInLibrary"
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                Symbol { anchors.centerIn: parent; name: "sidebar.left"; size: 12; color: Theme.inkDim }
                MouseArea { activeFocusOnTab: true; id: libraryArea; anchors.fill: parent; hoverEnabled: true; onClicked: doc.openInLibrary() }
                ToolTipText { shown: libraryArea.containsMouse; text: "Open in the Library: transcript, playback, hand-offs" }
            }
        }

        Text {
            objectName: "title"
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: doc.title
            textFormat: Text.PlainText
            font.family: "serif"
            font.pixelSize: 26
            font.weight: Font.Medium
            color: Theme.ink
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        Row {
            objectName: "chips"
            Layout.bottomMargin: 14
            spacing: 6
            Repeater {
                model: doc.chips
                delegate: NoteChip {
                    required property var modelData
                    symbol: modelData.symbol
                    icon: modelData.icon
                    text: modelData.text
                }
            }
        }

        NotePane {
            id: notePane
            Layout.fillWidth: true
            Layout.fillHeight: true
            captureID: page.captureID
            style: 0
            tab: page.tab
            scrolls: page.scrolls
            onTabPicked: t => page.tabPicked(t)
        }

        // What comes next: engine chips, Reminders and Ask.
        Item {
            objectName: "next"
            visible: doc.showNext
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.preferredHeight: visible ? nextColumn.implicitHeight + 12 : 0
            Rectangle { width: parent.width; height: 1; color: Theme.inkLine }
            Column {
                id: nextColumn
                y: 12
                width: parent.width
                spacing: 8
                Text { text: "Next"; font.pixelSize: 12; font.weight: Font.DemiBold; color: Theme.inkFaint }
                Flow {
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: doc.chipEngines
                        delegate: SlashChip {
                            required property var modelData
                            name: modelData.name
                            help: modelData.description
                            action: () => doc.runEngine(modelData.id)
                        }
                    }
                    NextButton {
                        objectName: "reminders"
                        visible: doc.showReminders
                        symbol: "checklist"
                        icon: doc.remindersIcon
                        title: doc.remindersTitle
                        enabled: doc.remindersEnabled
                        onClicked: doc.sendToReminders()
                    }
                    NextButton {
                        objectName: "askAbout"
                        symbol: "questionmark.bubble"
                        title: "Ask about this meeting"
                        onClicked: doc.openAsk()
                    }
                }
            }
        }

        Text {
            objectName: "footer"
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: doc.footer
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.inkFaint
            elide: Text.ElideRight
        }
    }
}
