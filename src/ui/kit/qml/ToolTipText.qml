import QtQuick
import QtQuick.Controls
import Pelko

// The one help tip of the app: declared inside the control it explains,
// shown after a short rest of the pointer while `shown` holds. Drawn in the
// app's colours and always clear of its control (above it, or below it
// where the window has no room above), so it never hides what it explains.
// A press anywhere in the window puts it away until `shown` drops (the
// pointer leaves), and it goes while its control is hidden.
// The tip itself is made only while it is asked for: a page of rows, each
// with a few helps, is built much faster without a popup per help. Takes no
// room in rows and layouts.
Item {
    id: help
    property bool shown: false
    property string text
    property int delay: 700
    // Whether the tip is on screen.
    readonly property bool showing: tip.item ? tip.item.visible : false
    // A press was seen since the pointer came.
    property bool pressed: false
    onShownChanged: if (!shown) pressed = false
    visible: false
    width: 0
    height: 0

    // The rest of the pointer is timed here: a popup made visible as it is
    // created opens at once, whatever its delay, and would stand over the
    // control the pointer is about to press.
    readonly property bool wanted: help.shown && !help.pressed && help.text !== "" && help.parent !== null && help.parent.visible
    property bool rested: false
    onWantedChanged: { rested = false; if (wanted) rest.restart(); else rest.stop() }
    Timer { id: rest; interval: Math.max(0, help.delay); onTriggered: help.rested = help.wanted }

    Loader {
        id: tip
        active: help.wanted && help.rested
        sourceComponent: ToolTip {
            id: popup
            readonly property real gap: 6
            // Room above the control, in its window.
            readonly property bool roomAbove: parent ? parent.mapToItem(null, 0, 0).y >= height + gap + 2 : true
            parent: help.parent
            text: help.text
            visible: true
            margins: 2
            padding: 6
            leftPadding: 8
            rightPadding: 8
            x: parent ? Math.round((parent.width - width) / 2) : 0
            y: roomAbove ? -height - gap : (parent ? parent.height : 0) + gap
            width: Math.min(implicitWidth, 360)
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            contentItem: Text {
                text: popup.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.paper
            }
            background: Rectangle {
                color: Theme.ink
                radius: 6
            }

            PressWatch { onPressed: help.pressed = true }
        }
    }
}
