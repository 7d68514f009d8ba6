import QtQuick
import Pelko

// One open loop (a promise) on a person's or company's page: a done toggle,
// the promise and its second line, and its due or snoozed tag. `loop` is a
// row of the page model ({id, done, title, subtitle, tag, tone, help}).
MemoryRow {
    id: row
    property var loop: ({})
    title: loop.title || ""
    subtitle: loop.subtitle || ""

    Item {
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
            border.color: Qt.rgba(0.79, 0.80, 0.81, 1)
        }
        Symbol {
            visible: !!row.loop.done
            anchors.centerIn: parent
            name: "checkmark.circle.fill"
            size: 16
            color: Theme.ready
        }
        TapHandler { onTapped: MemoryPages.setPromiseDone(row.loop.id, !row.loop.done) }
        HoverHandler { id: toggleHover }
        ToolTipText { text: row.loop.help || ""; shown: toggleHover.hovered }
    }

    trailing: MemoryTag {
        visible: (row.loop.tag || "") !== ""
        text: row.loop.tag || ""
        tone: row.loop.tone || "plain"
    }
}
