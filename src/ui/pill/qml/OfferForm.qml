import QtQuick
import QtQuick.Layouts
import Pelko

// An offer: a call that was detected, a brief that is ready, or a call that
// ended while recording. The header names it; the secondary button
// dismisses the pill, the primary one accepts.
Column {
    id: form
    required property PillViewModel pill
    required property var band

    PillHeader {
        width: form.width
        symbol: form.band.symbol
        title: form.band.title
        detail: form.band.detail
        icon: form.band.icon
        PillMarkAndClose { pill: form.pill }
    }
    Item {
        width: form.width
        implicitHeight: buttons.implicitHeight + 12
        height: implicitHeight
        RowLayout {
            id: buttons
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 6
            Item { Layout.fillWidth: true }
            PillButton {
                objectName: "secondaryButton"
                text: form.band.secondary
                kind: "ghost"
                onClicked: form.pill.dismiss()
            }
            PrimaryLabel {
                objectName: "primaryButton"
                text: form.band.primary
                onClicked: form.pill.acceptOffer()
            }
        }
    }
}
