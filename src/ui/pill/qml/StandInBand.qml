import QtQuick
import QtQuick.Layouts
import Pelko

// A one-line band for pages that are not drawn yet: what the mode holds and a
// close button.
Band {
    id: standIn
    required property PillViewModel pill
    required property var band

    PelkoMark { size: 10; color: Theme.pillTextFaint }
    Text {
        text: standIn.band.title
        textFormat: Text.PlainText
        font: PillFont.label
        color: Theme.pillText
        maximumLineCount: 1
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
    }
    Text {
        visible: standIn.band.detail !== ""
        text: standIn.band.detail
        textFormat: Text.PlainText
        font: PillFont.body
        color: Theme.pillTextDim
        maximumLineCount: 1
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
    }
    Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
    PillIconButton {
        symbol: "xmark"
        help: "Close"
        small: true
        closesOnEscape: true
        onClicked: standIn.pill.dismiss()
    }
}
