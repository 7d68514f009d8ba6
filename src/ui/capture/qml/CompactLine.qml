import QtQuick
import Pelko

// One dense transcript line: the speaker in a narrow column, the text, and an
// optional time at the end. A live line is partial text still being heard.
// While `tappable`, a click on the text that selects nothing says `tapped`.
Item {
    id: line
    property string speaker
    property string text
    property bool live: false
    property string time  // empty: none
    property bool tappable: false
    signal tapped()

    implicitHeight: Math.max(label.implicitHeight, body.implicitHeight)
    implicitWidth: 300

    Text {
        textFormat: Text.PlainText
        id: label
        x: line.live ? 6 : 0
        y: body.baselineOffset - baselineOffset
        width: 40
        text: line.speaker
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Theme.inkFaint
    }
    StruckText {
        id: body
        objectName: "lineText"
        x: label.x + 40 + 8
        width: line.width - x - (timeText.visible ? timeText.implicitWidth + 8 : 0) - (line.live ? 6 : 0)
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.RichText
        text: line.text
        font.pixelSize: 13
        color: line.live ? Theme.inkDim : Theme.ink
        // The text takes the press for selecting, and the handlers of what
        // lies beneath see it no more: its own watches for a click.
        // pointer only: the click of the row around it, which Tab reaches
        TapHandler {
            enabled: line.tappable
            onTapped: line.tapped()
        }
    }
    Text {
        textFormat: Text.PlainText
        id: timeText
        objectName: "lineTime"
        visible: line.time !== ""
        x: line.width - implicitWidth - (line.live ? 6 : 0)
        y: body.baselineOffset - baselineOffset
        text: line.time
        font.pixelSize: 11  // 10.5 rounded: pixel sizes are whole
        color: Theme.inkFaint
    }
}
