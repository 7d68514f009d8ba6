import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The pill as a question field: the mark, the capture asked about, the field
// (typed or spoken), the voice button, the microphone and a key hint. Return
// sends, Escape closes, and any key stops a voice question in progress while
// still reaching the field.
Item {
    id: askBand
    required property PillViewModel pill
    required property var band
    readonly property alias field: field
    readonly property alias model: ask
    objectName: "askBand"

    implicitHeight: 44
    implicitWidth: row.implicitWidth + 26

    AskBandModel {
        id: ask
        pill: askBand.pill
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 10
        spacing: 10

        PelkoMark { size: 11; color: "white" }

        Item {
            id: chip
            objectName: "scopeChip"
            visible: ask.hasScope
            implicitWidth: Math.min(150, chipText.implicitWidth + 16)
            implicitHeight: 22
            Layout.maximumWidth: 150
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Theme.pillCard
            }
            Text {
                id: chipText
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                verticalAlignment: Text.AlignVCenter
                text: ask.scopeTitle
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Theme.pillText
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            HoverHandler { id: chipHover }
            ToolTipText { shown: chipHover.hovered; text: ask.scopeHelp; delay: 700 }
        }

        TextField {
            id: field
            objectName: "askField"
            Layout.fillWidth: true
            background: null
            padding: 0
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.pillText
            placeholderText: ask.placeholder
            placeholderTextColor: Theme.pillTextFaint
            selectByMouse: true
            text: ask.draft
            onTextEdited: ask.draft = text
            onAccepted: ask.submit()
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Escape) {
                    event.accepted = true
                    ask.close()
                    return
                }
                // Typing over a spoken question stops it; the key goes on.
                ask.keyDown()
                event.accepted = false
            }
        }

        PillIconButton {
            objectName: "voiceButton"
            symbol: ask.voiceSymbol
            tint: ask.voiceTinted ? Theme.record : "transparent"
            help: "Ask by voice"
            onClicked: ask.toggleVoice()
        }

        MicrophonePicker {
            compact: true
        }

        PillKey {
            objectName: "askHint"
            text: ask.hint
        }
    }

    // Focus on the next turn after the band shows, with what was typed
    // since it was asked for.
    Component.onCompleted: Qt.callLater(askBand.takeKeyboard)
    function takeKeyboard() { TypeAhead.handTo(field) }
}
