import QtQuick
import Pelko

// One open loop (a promise) on a person's or company's page: a done toggle,
// the promise and its second line, and its due or snoozed tag. `loop` is a
// row of the page model ({id, done, title, subtitle, tag, tone, help}). The
// row itself does nothing on click.
KitRow {
    id: row
    property var loop: ({})
    width: parent ? parent.width : implicitWidth
    title: loop.title || ""
    subtitle: loop.subtitle || ""
    clickable: false

    leading: Item {
        objectName: "loopToggle"
        width: 18
        height: 18
        Rectangle {
            visible: !row.loop.done
            anchors.centerIn: parent
            width: 16
            height: 16
            radius: 8
            color: "transparent"
            border.width: 1.5
            border.color: PageKit.ink4
        }
        Symbol { visible: !!row.loop.done; anchors.centerIn: parent; name: "checkmark.circle.fill"; size: 16; color: Theme.ready }
        MouseArea {
            id: toggleArea
            activeFocusOnTab: true
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: MemoryPages.setPromiseDone(row.loop.id, !row.loop.done)
        }
        ToolTipText { text: row.loop.help || ""; shown: toggleArea.containsMouse }
    }
    trailing: KitTag {
        visible: (row.loop.tag || "") !== ""
        text: row.loop.tag || ""
        tone: row.loop.tone === "warn" ? 2 : 0
    }
}
