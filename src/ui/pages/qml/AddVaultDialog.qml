import QtQuick
import QtQuick.Controls
import Pelko

// The modal alert shown when a memory file lies in no Obsidian vault: how to
// add the library folder as one. "Open Obsidian" starts it and shows the
// folder in the file manager; "Cancel" changes nothing.
Dialog {
    id: alert
    objectName: "addVaultDialog"
    property string message
    property string details
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 420
    title: message

    contentItem: Text {
        textFormat: Text.PlainText
        objectName: "addVaultText"
        text: alert.details
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: Theme.ink
    }
    footer: DialogButtonBox {
        Button {
            objectName: "openObsidianButton"
            text: "Open Obsidian"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
    onAccepted: MemoryPages.openObsidianApp()

    Connections {
        target: MemoryPages
        function onAddVaultRequested(message, text) {
            alert.message = message
            alert.details = text
            alert.open()
        }
    }
}
