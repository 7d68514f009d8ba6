import QtQuick
import QtQuick.Controls

// The help text of a control, shown after a short rest of the pointer over
// the item it is declared in. The tip itself is made only while it is asked
// for: a page of rows, each with a few helps, is built much faster without a
// popup per help. Takes no room in rows and layouts.
Item {
    id: help
    property bool shown: false
    property string text
    // Whether the tip is on screen.
    readonly property bool showing: tip.item ? tip.item.visible : false
    visible: false
    width: 0
    height: 0

    Loader {
        id: tip
        active: help.shown && help.text !== ""
        sourceComponent: ToolTip {
            parent: help.parent
            text: help.text
            delay: 700
            visible: true
        }
    }
}
