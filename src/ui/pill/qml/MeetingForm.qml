import QtQuick
import QtQuick.Layouts
import Pelko

// A meeting about to start: its title, when, in which app and with whom; its
// brief, "Not now", and joining while taking notes (not while recording).
Column {
    id: form
    required property PillViewModel pill
    required property var band

    PillHeader {
        width: form.width
        symbol: "calendar"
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
            Text {
                visible: form.band.with !== ""
                text: form.band.with
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.pillTextFaint
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.leftMargin: 2
                Layout.fillWidth: true
                Layout.maximumWidth: Math.ceil(implicitWidth) + 1
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 6 }
            PillButton {
                objectName: "briefButton"
                visible: form.band.hasBrief === true
                text: "Brief"
                kind: "ghost"
                onClicked: form.pill.openBrief(form.band.briefID)
            }
            PillButton {
                objectName: "notNowButton"
                text: "Not now"
                kind: "ghost"
                onClicked: form.pill.dismiss()
            }
            PrimaryLabel {
                objectName: "primaryButton"
                text: form.band.primary
                enabled: !form.pill.hasSession
                onClicked: form.pill.joinMeeting()
            }
        }
    }
}
