import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The microphone choice: a labelled pop-up in settings, or (compact) a small
// chevron button whose menu holds the same choices. Locked while a
// recording, a spoken question or dictation has the microphone.
Item {
    id: picker
    property bool compact: false
    readonly property alias model: mics
    readonly property alias menu: menu

    // The devices are read again only while the picker can be seen: an item
    // stays visible in a window that was closed.
    MicrophonePickerModel {
        id: mics
        active: picker.visible && picker.Window.window !== null && picker.Window.window.visible
    }

    implicitWidth: compact ? 24 : fullForm.implicitWidth
    implicitHeight: compact ? 28 : fullForm.implicitHeight

    ColumnLayout {
        id: fullForm
        visible: !picker.compact
        anchors.left: parent.left; anchors.right: parent.right
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            Label { text: "Microphone"; color: Theme.ink; Layout.fillWidth: true }
            ComboBox {
                objectName: "microphoneBox"
                enabled: !mics.busy
                model: mics.choices
                textRole: "title"
                valueRole: "value"
                currentIndex: mics.selectedIndex
                Layout.preferredWidth: 280
                onActivated: index => {
                    if (!mics.choose(mics.choices[index].value))
                        currentIndex = Qt.binding(() => mics.selectedIndex)
                }
            }
        }
        Text {
            objectName: "missingNote"
            visible: mics.missing
            text: "Your selected microphone is disconnected. Using System Default until it reconnects."
            font.pixelSize: 12; color: Theme.inkDim
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    AbstractButton {
        id: button
        objectName: "chooseMicrophone"
        visible: picker.compact
        width: 24; height: 28
        hoverEnabled: true
        Accessible.name: "Choose microphone"
        ToolTipText { shown: parent.hovered && !menu.visible; text: "Choose microphone"; delay: 600 }
        contentItem: Item {
            Symbol { anchors.centerIn: parent; name: "chevron.up.chevron.down"; size: 10; color: Theme.inkDim }
        }
        background: Item {}
        // A click leaves the keyboard where it was (the pill's command or
        // question field, whose keys close its page); the menu gives it back
        // there once put away.
        focusPolicy: Qt.TabFocus
        onClicked: {
            menu.focusBefore = picker.Window.activeFocusItem
            menu.popup(button, 0, button.height)
        }
    }

    Menu {
        id: menu
        property Item focusBefore: null
        onClosed: {
            if (focusBefore)
                focusBefore.forceActiveFocus()
            focusBefore = null
        }
        MenuRows {
            into: menu
            model: picker.compact ? mics.choices : []
            MenuItem {
                required property var modelData
                required property int index
                text: modelData.title
                enabled: !mics.busy
                checkable: true
                checked: index === mics.selectedIndex
                onTriggered: mics.choose(modelData.value)
            }
        }
        MenuItem {
            objectName: "busyNote"
            visible: mics.busy
            height: visible ? implicitHeight : 0
            enabled: false
            text: "Stop recording to change microphones"
        }
    }
}
