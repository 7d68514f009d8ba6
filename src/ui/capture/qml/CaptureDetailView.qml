import QtQuick
import QtQuick.Controls
import Pelko

// The page of one capture of every kind but meetings: its title, subtitle,
// consent banner while recording, the first tab (transcript, screenshot or
// chats) or its hand-offs, the ask dock, and the notes column on the right.
// A prep brief fills the page on its own.
Item {
    id: page
    property string captureID
    readonly property alias model: detail
    readonly property QtObject app: typeof appModel !== "undefined" ? appModel : null

    CaptureDetailModel {
        id: detail
        captureID: page.captureID
    }

    // A page or tab is made a piece per frame, after the frame it opens in.
    AsyncLoader {
        anchors.fill: parent
        active: detail.kind === "prep"
        sourceComponent: PrepDetailView { captureID: page.captureID; scrolls: true }
    }

    Item {
        id: body
        anchors.fill: parent
        visible: detail.kind !== "prep"

        Item {
            id: left
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: divider.left }

            Column {
                id: header
                objectName: "captureHeader"
                anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 28; rightMargin: 28; topMargin: 22 }
                spacing: 4
                TextField {
                    id: titleField
                    objectName: "titleField"
                    width: parent.width
                    placeholderText: "Title"
                    font.pixelSize: 28
                    font.bold: true
                    color: Theme.ink
                    leftPadding: 0
                    background: null
                    CommitOnLeave { field: titleField; value: detail.storedTitle; onCommit: detail.saveTitle(titleField.text) }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "subtitle"
                    text: detail.subtitle
                    font.pixelSize: 14
                    color: Theme.inkDim
                }
                Text {
                    textFormat: Text.PlainText
                    visible: detail.saveError !== ""
                    text: detail.saveError
                    font.pixelSize: 12
                    color: Theme.recordText
                }
                Item { width: 1; height: detail.live ? 14 : 0 }
                Loader {
                    width: parent.width
                    active: detail.live
                    visible: active
                    sourceComponent: ConsentBanner {}
                }
                Item { width: 1; height: 18 }
                Row {
                    spacing: 28
                    CaptureTabButton {
                        objectName: "firstTab"
                        title: detail.firstTab
                        selected: LibraryState.tab === 0
                        onClicked: LibraryState.tab = 0
                    }
                    CaptureTabButton {
                        objectName: "handoffsTab"
                        title: "Hand-offs"
                        selected: LibraryState.tab === 1
                        onClicked: LibraryState.tab = 1
                    }
                }
            }
            Rectangle {
                id: tabLine
                anchors { left: parent.left; right: parent.right; top: header.bottom }
                height: 1
                color: Theme.inkLine
            }
            AsyncLoader {
                id: tabBody
                anchors { left: parent.left; right: parent.right; top: tabLine.bottom; bottom: dock.top; leftMargin: 28; rightMargin: 28 }
                sourceComponent: LibraryState.tab === 1 ? handoffs
                               : detail.kind === "screenshot" ? screenshot
                               : detail.kind === "session" ? chats : transcript
            }
            AskDock {
                id: dock
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                scope: "capture:" + page.captureID
            }
        }
        Rectangle {
            id: divider
            anchors { top: parent.top; bottom: parent.bottom; right: notes.left }
            width: 1
            color: Theme.inkLine
        }
        NotesColumn {
            id: notes
            anchors { top: parent.top; bottom: parent.bottom; right: parent.right }
            width: 320
            folder: detail.folder
        }
    }

    Component {
        id: handoffs
        HandoffPage { captureID: page.captureID; scrolls: true; sidePadding: 0 }
    }
    Component {
        id: screenshot
        ScreenshotDetail { model: detail }
    }
    Component {
        id: chats
        SessionDetail { detailModel: detail }
    }
    Component {
        id: transcript
        TranscriptView {
            folder: detail.folder
            session: detail.live && page.app ? page.app.session : null
            scrolls: true
        }
    }

    component CaptureTabButton: Item {
        id: tab
        activeFocusOnTab: true
        property string title
        property bool selected: false
        signal clicked()
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight + 8 + 2
        Text {
            textFormat: Text.PlainText
            id: label
            text: tab.title
            font.pixelSize: 15
            font.weight: tab.selected ? Font.DemiBold : Font.Normal
            color: tab.selected ? Theme.accent : Theme.inkDim
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 2
            color: tab.selected ? Theme.accent : "transparent"
        }
        TapHandler { onTapped: tab.clicked() }
    }

    component ConsentBanner: Rectangle {
        id: banner
        property bool copied: false
        implicitHeight: 12 + 28 + 12
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.04)
        Row {
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 12
            Symbol { anchors.verticalCenter: parent.verticalCenter; name: "person.2"; size: 15; color: Theme.inkDim }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Let everyone know you're taking notes"
                font.pixelSize: 14
                color: Theme.ink
            }
        }
        Button {
            objectName: "consentButton"
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            text: banner.copied ? "Copied" : "Copy consent line"
            onClicked: {
                detail.copyConsentLine()
                banner.copied = true
            }
        }
    }
}
