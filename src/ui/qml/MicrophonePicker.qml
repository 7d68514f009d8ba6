import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The microphone chooser. `compact`: a small chevron button with a menu of
// the choices (the pill's ask band and home field); otherwise a labelled
// pop-up with a note when the saved microphone is gone. `recording` tells the
// control that a recording runs: the choice is then locked.
Item {
    id: picker
    property bool compact: true
    property bool recording: false
    readonly property alias model: devices
    readonly property alias menu: menu

    implicitWidth: compact ? 24 : full.implicitWidth
    implicitHeight: compact ? 28 : full.implicitHeight

    MicrophonePickerModel {
        id: devices
        recording: picker.recording
        active: picker.visible
    }

    // --- Compact: a chevron button and its menu ---------------------------------
    Item {
        id: button
        visible: picker.compact
        anchors.fill: parent
        Accessible.role: Accessible.Button
        Accessible.name: "Choose microphone"
        Accessible.onPressAction: menu.popup(button, 0, button.height)

        Symbol {
            anchors.centerIn: parent
            name: "chevron.up.chevron.down"
            size: 10
            color: area.containsMouse ? Theme.pillText : Theme.pillTextDim
        }
        MouseArea {
            id: area
            objectName: "microphoneButton"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: menu.popup(button, 0, button.height)
        }
        ToolTip.text: "Choose microphone"
        ToolTip.visible: area.containsMouse && !menu.visible
        ToolTip.delay: 700
    }
    Menu {
        id: menu
        Instantiator {
            model: devices.choices
            delegate: MenuItem {
                required property var modelData
                objectName: "microphone-" + modelData.id
                text: modelData.title
                enabled: !devices.busy
                icon.source: modelData.id === devices.selected ? SharedViews.symbol("checkmark", Theme.ink) : ""
                icon.color: "transparent"
                onTriggered: devices.choose(modelData.id)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
        MenuItem {
            objectName: "microphoneBusy"
            text: "Stop recording to change microphones"
            enabled: false
            visible: devices.busy
            height: visible ? implicitHeight : 0
        }
    }

    // --- Full: a labelled pop-up and the note ------------------------------------
    ColumnLayout {
        id: full
        visible: !picker.compact
        anchors.fill: parent
        spacing: 6
        RowLayout {
            spacing: 10
            Label { text: "Microphone" }
            ComboBox {
                objectName: "microphoneChoice"
                Layout.fillWidth: true
                enabled: !devices.busy
                model: devices.choices
                textRole: "title"
                valueRole: "id"
                currentIndex: indexOfValue(devices.selected)
                onActivated: devices.choose(currentValue)
            }
        }
        Label {
            visible: devices.missing
            text: "Your selected microphone is disconnected. Using System Default until it reconnects."
            font.pixelSize: 12
            color: Theme.inkDim
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
