import QtQuick
import QtQuick.Layouts
import Pelko

// A question asked in the pill is being answered, with a cancel button.
Band {
    id: asking
    required property PillViewModel pill
    required property var band

    SpinningMark {}
    Text {
        textFormat: Text.PlainText
        text: asking.band.title
        font: PillFont.label
        color: Theme.pillText
        maximumLineCount: 1
        Layout.maximumWidth: implicitWidth
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
    }
    Text {
        text: asking.band.detail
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
        help: "Cancel"
        small: true
        closesOnEscape: true
        onClicked: asking.pill.closeAsk()
    }
}
