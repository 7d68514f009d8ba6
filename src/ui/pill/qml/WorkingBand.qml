import QtQuick
import QtQuick.Layouts
import Pelko

// An engine at work on a capture, with a cancel button.
Band {
    id: working
    required property PillViewModel pill
    required property var band

    SpinningMark {}
    Text {
        text: working.band.title
        textFormat: Text.PlainText
        font: PillFont.label
        color: Theme.pillText
        maximumLineCount: 1
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
    }
    Text {
        visible: working.band.detail !== ""
        text: working.band.detail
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
        onClicked: working.pill.cancelRun(working.band.captureID, working.band.engineID)
    }
}
