import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The resting pill: an empty 10-high strip; under the pointer a band with the
// mark, the app's name and a status. A tap anywhere opens the home page.
Item {
    id: idle
    required property PillViewModel pill
    required property var band
    readonly property bool hovering: band.hovering === true

    implicitHeight: hovering ? 34 : 10
    implicitWidth: hovering ? row.implicitWidth + 28 : 46

    Accessible.role: Accessible.Button
    Accessible.name: "Open Corvalint Bar"
    Accessible.onPressAction: idle.pill.openHome()

    // pointer only: the resting pill never takes the keyboard focus; the Ask hot key opens its home
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: idle.pill.openHome()
    }
    ToolTipText { shown: area.containsMouse; text: pill.actionsActive ? "Working in your apps" : ""; delay: 700 }

    RowLayout {
        id: row
        visible: idle.hovering
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 8

        SpinningMark { visible: idle.pill.actionsActive }
        Symbol {
            visible: !idle.pill.actionsActive
            name: "waveform.circle.fill"
            color: Theme.pillText
            size: 11
        }
        Text {
            text: "Corvalint Bar"
            font: PillFont.label
            color: Theme.pillText
            maximumLineCount: 1
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        Text {
            visible: idle.pill.actionsActive
            text: "Working in your apps"
            font.pixelSize: 12
            color: Theme.pillTextDim
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.maximumWidth: implicitWidth
            Layout.fillWidth: true
        }
        Rectangle {
            visible: !idle.pill.actionsActive && idle.pill.inboxCount > 0
            implicitWidth: 5
            implicitHeight: 5
            radius: 2.5
            color: Theme.pillText
        }
        Text {
            textFormat: Text.PlainText
            visible: !idle.pill.actionsActive && idle.pill.inboxCount > 0
            text: idle.pill.inboxCount + " waiting"
            font.pixelSize: 12
            color: Theme.pillTextDim
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.maximumWidth: implicitWidth
            Layout.fillWidth: true
        }
        Symbol {
            visible: !idle.pill.actionsActive && idle.pill.inboxCount === 0
            name: "chevron.up"
            color: Theme.pillTextFaint
            size: 10
        }
    }
}
