import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Pelko

// While dictation runs: the app that will receive the text, then the meter
// and clock while listening, or "Starting…" / "Finishing…". A click opens
// the pill's home page.
Item {
    id: root
    required property PillViewModel pill
    property var band
    readonly property DictationBandModel dictation: pill.dictation

    implicitHeight: 40

    Accessible.role: Accessible.Button
    Accessible.name: dictation.accessibleName

    RowLayout {
        anchors.centerIn: parent
        spacing: 8
        AppIcon {
            visible: root.dictation.icon !== ""
            source: root.dictation.icon
            size: 18
        }
        Symbol {
            visible: root.dictation.icon === ""
            name: "mic.fill"
            color: Theme.pillText
            size: 14
        }
        LevelBars {
            visible: root.dictation.listening
            levels: root.dictation.levels
            color: "white"
            barWidth: 2.5
            maxHeight: 18
            Layout.preferredWidth: 28
        }
        ElapsedText {
            visible: root.dictation.listening
            start: root.dictation.startedAt
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Theme.pillTextDim
            maximumLineCount: 1
            Layout.minimumWidth: implicitWidth
        }
        Text {
            visible: !root.dictation.listening
            text: root.dictation.status
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.pillTextDim
        }
    }
    // pointer only: the pill never takes the keyboard focus while it dictates
    MouseArea {
        id: area
        objectName: "dictationArea"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.pill.openHome()
    }
    ToolTipText { shown: area.containsMouse; text: dictation.help; delay: 700 }
}
