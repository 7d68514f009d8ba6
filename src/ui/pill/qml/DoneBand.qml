import QtQuick
import QtQuick.Layouts
import Pelko

// An engine's result is ready, with a button that opens it.
Band {
    id: done
    required property PillViewModel pill
    required property var band

    Symbol { name: "checkmark"; color: Theme.ready; size: 11.5 }
    Text {
        text: done.band.title
        textFormat: Text.PlainText
        font: PillFont.label
        color: Theme.pillText
        maximumLineCount: 1
        elide: Text.ElideRight
        Layout.maximumWidth: implicitWidth
        Layout.minimumWidth: Math.min(implicitWidth, 140)
        Layout.fillWidth: true
    }
    Text {
        visible: done.band.detail !== ""
        text: done.band.detail
        textFormat: Text.PlainText
        font: PillFont.body
        color: Theme.pillTextDim
        maximumLineCount: 1
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
    }
    Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
    PillButton {
        text: "Open"
        kind: "primary"
        small: true
        Layout.rightMargin: 2
        onClicked: done.pill.openResult(done.band.captureID, done.band.engineID)
    }
}
