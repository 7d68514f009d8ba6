import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The writing voice: pasted samples saved as a voice of the library.
ColumnLayout {
    id: step
    spacing: 14
    VoiceStepModel { id: voice }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 30
        spacing: 6
        Text { text: "Your voice"; font.pixelSize: 30; font.bold: true; color: Theme.ink; Layout.alignment: Qt.AlignHCenter }
        Text {
            text: "Paste 1–3 of your best posts or video scripts.\nThe Content engine writes like you."
            font.pixelSize: 15; color: Theme.inkDim
            horizontalAlignment: Text.AlignHCenter; Layout.alignment: Qt.AlignHCenter
        }
    }
    RowLayout {
        visible: voice.voiceIDs.length > 0
        Text { text: "Use voice"; color: Theme.ink; font.pixelSize: 13 }
        ComboBox {
            objectName: "voicePicker"
            Layout.preferredWidth: 320
            model: voice.voiceNames
            currentIndex: voice.chosenIndex
            onActivated: (index) => voice.choose(index)
        }
    }
    TextField {
        id: nameField
        objectName: "voiceName"
        Layout.preferredWidth: 320
        placeholderText: "Voice name"
        onTextEdited: voice.name = text
        CommitOnLeave { field: nameField; value: voice.name; onCommit: voice.commit() }
    }
    ScrollView {
        ScrollBar.vertical: AppScrollBar {}
        ScrollBar.horizontal: AppScrollBar {}
        Layout.fillWidth: true
        Layout.preferredHeight: 220
        TextArea {
            id: samplesArea
            objectName: "voiceSamples"
            font.pixelSize: 14
            padding: 8
            wrapMode: TextEdit.Wrap
            onTextChanged: voice.samples = text
            CommitOnLeave { field: samplesArea; value: voice.samples; onCommit: voice.commit() }
            background: Rectangle { radius: 10; color: "transparent"; border.color: Theme.inkLine; border.width: 1 }
        }
    }
    // Samples too short to save are not kept: the step says so while they show.
    Text {
        objectName: "voiceTooShort"
        visible: voice.samples.trim().length > 0 && !voice.canSave
        text: "Paste at least 40 characters: shorter samples are not saved."
        font.pixelSize: 12
        color: Theme.recordText
    }
    RowLayout {
        Layout.fillWidth: true
        Text { objectName: "voicesPlace"; textFormat: Text.PlainText; text: "Saved to " + SharedViews.libraryFolder + "/voices/. Edit it any time."; font.pixelSize: 12; color: Theme.inkDim }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "saveVoice"
            text: voice.saved ? "Saved" : "Save voice"
            enabled: voice.canSave
            onClicked: voice.save()
        }
    }
}
