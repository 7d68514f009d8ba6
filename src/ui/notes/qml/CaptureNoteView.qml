import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The page of a meeting capture: the title over its chips and the note pane
// in a centred column; along the bottom the audio capsule and the ask box;
// above them "Enhance notes" or the enhancing capsule, and the transcript
// card while it is open. Its "Share" menu goes to the window's top bar
// (`topBarItems`). The rules live in CaptureNoteModel.
Rectangle {
    id: page
    property string captureID
    property bool scrolls: true
    readonly property alias model: noteModel
    readonly property alias titleField: titleField
    color: Theme.paper

    CaptureNoteModel {
        id: noteModel
        captureID: page.captureID
        // The card takes the keyboard's Escape while it is open.
        onShowTranscriptChanged: if (showTranscript && !page.hasActiveFocusInside()) page.forceActiveFocus()
    }
    Component.onCompleted: noteModel.appeared()

    function hasActiveFocusInside() {
        const window = page.Window.window
        for (let item = window ? window.activeFocusItem : null; item; item = item.parent)
            if (item === page)
                return true
        return false
    }
    // A rectangle of an item in the page's coordinates; the page's and the
    // item's sizes are read so that the binding follows the layout.
    function frameOf(item, w, h, pw, ph) {
        if (!item || !item.visible)
            return Qt.rect(0, 0, 0, 0)
        const at = item.mapToItem(page, 0, 0)
        return Qt.rect(at.x, at.y, w, h)
    }

    Keys.onEscapePressed: event => {
        if (noteModel.showTranscript) {
            noteModel.showTranscript = false
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    // ----- The column: header and note pane --------------------------------------
    ColumnLayout {
        id: column
        objectName: "noteColumn"
        width: Math.max(0, Math.min(612, page.width - 48))
        x: Math.round((page.width - width) / 2)
        y: 8
        height: dock.y - y
        spacing: 0

        TextField {
            id: titleField
            objectName: "titleField"
            visible: page.scrolls
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 10
            placeholderText: "Title"
            placeholderTextColor: Theme.inkFaint
            font.family: "serif"
            font.pixelSize: 32
            font.weight: Font.Medium
            font.letterSpacing: -0.3
            color: Theme.ink
            padding: 0
            background: null
            onTextEdited: noteModel.title = text
            CommitOnLeave { field: titleField; value: noteModel.title; onCommit: noteModel.saveTitle() }
        }
        Text {
            visible: !page.scrolls
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 10
            text: noteModel.title
            textFormat: Text.PlainText
            font.family: "serif"
            font.pixelSize: 32
            font.weight: Font.Medium
            font.letterSpacing: -0.3
            color: Theme.ink
            elide: Text.ElideRight
        }

        Flow {
            objectName: "chips"
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            spacing: 6
            Repeater {
                model: noteModel.chips
                delegate: NoteChip {
                    required property var modelData
                    required property int index
                    objectName: "chip-" + modelData.kind + "-" + index
                    large: true
                    symbol: modelData.symbol
                    icon: modelData.icon
                    text: modelData.text
                    help: modelData.help
                    actionable: modelData.opens
                    onClicked: noteModel.openChip(index)
                }
            }
        }

        NotePane {
            id: pane
            objectName: "notePane"
            Layout.fillWidth: true
            Layout.fillHeight: true
            captureID: page.captureID
            style: 1
            tab: noteModel.tab
            handoffEngine: noteModel.handoffEngine
            scrolls: page.scrolls
            onTabPicked: t => noteModel.tab = t
        }
    }

    // ----- The dock: the audio capsule and the ask box ----------------------------
    Item {
        id: dock
        objectName: "noteDock"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: Math.max(audio.height + 14, ask.implicitHeight)

        // The notes fade out under the dock.
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: parent.height + 24
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(Theme.paper.r, Theme.paper.g, Theme.paper.b, 0) }
                GradientStop { position: 0.4; color: Theme.paper }
            }
        }

        Item {
            id: dockRow
            width: Math.max(0, Math.min(760, page.width) - 48)
            x: Math.round((page.width - width) / 2)
            height: parent.height

            AudioControl {
                id: audio
                objectName: "audioControl"
                anchors { left: parent.left; bottom: parent.bottom; bottomMargin: 14 }
                note: noteModel
                cardOpen: noteModel.showTranscript
                onToggled: noteModel.showTranscript = !noteModel.showTranscript
            }
            AskDock {
                id: ask
                objectName: "askDock"
                anchors { left: audio.right; leftMargin: 8; right: parent.right; bottom: parent.bottom }
                height: implicitHeight
                scope: "capture:" + page.captureID
                scrolls: page.scrolls
                // The chips give way to the card and to the enhance pieces.
                Binding {
                    target: ask.model
                    property: "showsChips"
                    value: !noteModel.showTranscript && !(noteModel.enhancing && !noteModel.live) && !noteModel.canEnhance
                }
            }
        }
    }

    // ----- The floating layer ------------------------------------------------------
    EnhancingPill {
        id: enhancingPill
        objectName: "enhancingPill"
        readonly property bool shown: noteModel.enhancing && !noteModel.live && !noteModel.showTranscript
        anchors.horizontalCenter: parent.horizontalCenter
        y: page.height - height - 94 + (shown ? 0 : 16)
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.quickDuration; easing: Theme.quickEasing } }
        Behavior on y { NumberAnimation { duration: Theme.quickDuration; easing: Theme.quickEasing } }
    }

    Rectangle {
        id: enhanceButton
        objectName: "enhanceButton"
        readonly property bool shown: noteModel.canEnhance && !noteModel.showTranscript && !enhancingPill.shown
        anchors.horizontalCenter: parent.horizontalCenter
        y: page.height - height - 94 + (shown ? 0 : 16)
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.quickDuration; easing: Theme.quickEasing } }
        Behavior on y { NumberAnimation { duration: Theme.quickDuration; easing: Theme.quickEasing } }
        implicitWidth: enhanceLabel.implicitWidth + 2 * (13 + 4)
        implicitHeight: 36
        radius: height / 2
        color: Qt.rgba(0, 0, 0, enhanceArea.pressed ? 0.75 : enhanceArea.containsMouse ? 0.86 : 1)

        SoftShadow {
            z: -1
            anchors.fill: parent
            radius: height / 2
            blur: 12
            offsetY: 6
            strength: 0.2
        }
        Row {
            id: enhanceLabel
            anchors.centerIn: parent
            spacing: 6
            Symbol { anchors.verticalCenter: parent.verticalCenter; name: "sparkles"; size: 13; color: "white" }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Enhance notes"
                font.pixelSize: 13
                font.weight: Font.Medium
                color: "white"
            }
        }
        MouseArea {
            id: enhanceArea
            activeFocusOnTab: true
            anchors.fill: parent
            hoverEnabled: true
            enabled: enhanceButton.shown
            onClicked: noteModel.enhance()
        }
        ToolTipText { shown: enhanceArea.containsMouse; text: "Build enhanced notes from your notes and the transcript" }
    }

    AsyncLoader {
        id: cardSlot
        objectName: "transcriptSlot"
        // A card built afresh each time it opens starts with a closed search
        // and no check marks; it is made a piece per frame, and comes in
        // once made.
        active: noteModel.showTranscript
        x: dockRow.x
        y: page.height - height - 76
        onLoaded: {
            item.opacity = 0
            item.y = 16
            cardIn.restart()
        }
        ParallelAnimation {
            id: cardIn
            NumberAnimation { target: cardSlot.item; property: "opacity"; to: 1; duration: Theme.quickDuration; easing: Theme.quickEasing }
            NumberAnimation { target: cardSlot.item; property: "y"; to: 0; duration: Theme.quickDuration; easing: Theme.quickEasing }
        }
        sourceComponent: TranscriptCard {
            objectName: "transcriptCard"
            note: noteModel
            live: noteModel.live
            scrolls: page.scrolls
            // The card stops the recording itself.
            onCloseRequested: noteModel.showTranscript = false
        }
    }

    // A press outside the card and the capsule closes the card.
    Loader {
        anchors.fill: parent
        active: noteModel.showTranscript && page.scrolls
        sourceComponent: PressWatch {
            objectName: "outsidePressWatch"
            keep: [page.frameOf(cardSlot, cardSlot.width, cardSlot.height, page.width, page.height),
                   page.frameOf(audio, audio.width, audio.height, page.width, page.height)]
            onPressed: noteModel.showTranscript = false
        }
    }

    // ----- The top bar's "Share" menu -------------------------------------------------
    property Component topBarItems: Component {
        Row {
            spacing: 6
            Rectangle {
                id: share
                objectName: "shareButton"
                implicitWidth: shareLabel.implicitWidth + 22
                implicitHeight: 28
                radius: height / 2
                color: Qt.rgba(0, 0, 0, shareArea.containsMouse ? 0.08 : 0.05)
                Row {
                    id: shareLabel
                    anchors.centerIn: parent
                    spacing: 5
                    Symbol { anchors.verticalCenter: parent.verticalCenter; name: "square.and.arrow.up"; size: 12; color: Theme.ink }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Share"
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Theme.ink
                    }
                }
                MouseArea {
                    id: shareArea
                    activeFocusOnTab: true
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: shareMenu.popup(share, share.width - shareMenu.width, share.height + 4)
                }
                ToolTipText { shown: shareArea.containsMouse && !shareMenu.visible; text: "Copy the notes or the transcript, or show the folder" }

                Menu {
                    id: shareMenu
                    objectName: "shareMenu"
                    topPadding: 4
                    bottomPadding: 4
                    ShareItem {
                        objectName: "copyMyNotes"
                        text: "Copy my notes"
                        enabled: noteModel.typedNotes !== ""
                        onTriggered: noteModel.copy(noteModel.typedNotes)
                    }
                    ShareItem {
                        objectName: "copyEnhancedNotes"
                        text: "Copy enhanced notes"
                        enabled: noteModel.hasEnhanced
                        onTriggered: noteModel.copy(noteModel.enhancedNotes)
                    }
                    ShareItem {
                        objectName: "copyTranscript"
                        text: "Copy transcript"
                        onTriggered: noteModel.copyTranscript()
                    }
                    MenuSeparator {
                        implicitHeight: 9
                        contentItem: Rectangle { implicitHeight: 1; color: Theme.inkLine }
                    }
                    ShareItem {
                        objectName: "showInFolder"
                        text: "Show in Folder"
                        onTriggered: noteModel.showInFolder()
                    }
                }
            }
        }
    }

    // A menu row of a fixed 28 points.
    component ShareItem: MenuItem {
        implicitHeight: 28
        font.pixelSize: 13
    }
}
