import QtQuick
import Pelko

// A label over a value, as in a form: the value, then " · " and the detail
// (orange with `warning`), wrapping as needed; a hairline along the bottom.
Item {
    id: field
    property string label
    property string value
    property string detail
    property bool hasDetail: false
    property bool warning: false

    implicitHeight: column.implicitHeight + 20
    implicitWidth: column.implicitWidth

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, "<br>")
    }

    Column {
        id: column
        y: 10
        width: parent.width
        spacing: 3
        Text {
            text: field.label
            textFormat: Text.PlainText
            font: PillFont.caption
            color: Theme.pillTextFaint
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            font: PillFont.body
            color: Theme.pillText
            // Styled only to colour the two runs; both are escaped first.
            textFormat: Text.StyledText
            text: field.escaped(field.value)
                  + (field.hasDetail ? "<font color=\"" + (field.warning ? Theme.pillWarn : Theme.pillTextDim)
                                       + "\"> · " + field.escaped(field.detail) + "</font>" : "")
        }
    }
    PillHairline {
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
