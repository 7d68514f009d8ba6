import QtQuick
import QtQuick.Layouts
import Pelko

// The pill while a capture records: the dot, "Note" for a spoken note, the
// running time, a level meter, the mark and the stop button; a click
// elsewhere on that row opens the home page. Below it, for the first seconds,
// the consent line with its copy button; otherwise, under the pointer, the
// notes and Ask buttons and which sources are recorded.
Column {
    id: form
    required property PillViewModel pill
    required property var band
    readonly property bool consent: band.consent === true
    readonly property bool hovering: band.hovering === true

    Item {
        width: form.width
        implicitHeight: 30
        height: 30
        // pointer only: the pill never takes the keyboard focus while it records; the Ask hot key opens its home
        MouseArea {
            anchors.fill: parent
            onClicked: form.pill.openHome()
        }
        Band {
            anchors.fill: parent
            RecordDot { size: 6 }
            Text {
                visible: form.pill.hasSession && form.pill.captureKind === "thought"
                text: "Note"
                font: PillFont.label
                color: Theme.pillText
            }
            ElapsedText {
                visible: form.pill.hasSession
                start: form.pill.startedAt
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.pillText
            }
            LevelBars {
                visible: form.pill.hasSession
                levels: form.pill.levels
                color: "white"
                barWidth: 2
                maxHeight: 12
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
            Item {
                implicitWidth: mark.implicitWidth + 4
                implicitHeight: mark.implicitHeight
                PelkoMark { id: mark; size: 10; color: Theme.pillTextFaint }
            }
            PillIconButton {
                objectName: "stopButton"
                symbol: "stop.fill"
                help: "Stop recording (Ctrl+Alt+B)"
                small: true
                onClicked: form.pill.stop()
            }
        }
    }

    // The consent line wins over the hover row.
    Item {
        visible: form.consent
        width: form.width
        implicitHeight: visible ? consentRow.implicitHeight + 10 : 0
        height: implicitHeight
        RowLayout {
            id: consentRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
            Symbol { name: "person.2"; color: Theme.pillTextDim; size: 11.5 }
            Text {
                text: "Let everyone know you're taking notes"
                font.pixelSize: 12
                color: Theme.pillTextDim
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 6 }
            PillButton {
                objectName: "copyLineButton"
                text: form.pill.copied ? "Copied" : "Copy line"
                kind: "quiet"
                small: true
                onClicked: form.pill.copyConsentLine()
            }
        }
    }

    Item {
        visible: !form.consent && form.hovering && form.pill.hasSession
        width: form.width
        implicitHeight: visible ? hoverRow.implicitHeight + 10 : 0
        height: implicitHeight
        RowLayout {
            id: hoverRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 6
            PillButton {
                visible: form.pill.captureKind === "meeting"
                text: "Open notes"
                symbol: "doc.text"
                kind: "quiet"
                onClicked: form.pill.openNotes()
            }
            PillButton {
                text: "Ask"
                symbol: "questionmark.bubble"
                kind: "quiet"
                onClicked: form.pill.askAboutCapture()
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 6 }
            Text {
                textFormat: Text.PlainText
                text: form.pill.sourcesText
                font.pixelSize: 11
                color: Theme.pillTextFaint
                maximumLineCount: 1
            }
        }
    }
}
