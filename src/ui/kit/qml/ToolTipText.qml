import QtQuick
import QtQuick.Controls
import Pelko

// The one help tip of the app: declared inside the control it explains,
// shown after a short rest of the pointer while `shown` holds. Drawn in the
// app's colours above or below its control, never beside it, clear of the
// window's text fields and inside the window (TipPlacement), so it hides
// neither what it explains nor its row nor what is being typed.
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
            // Above or below the control, clear of the window's text
            // fields, inside the window (TipPlacement).
            readonly property point at: parent ? SharedViews.tipPosition(parent, width, height) : Qt.point(0, 0)
            parent: help.parent
            text: help.text
            visible: true
            margins: 2
            padding: 6
            leftPadding: 8
            rightPadding: 8
            x: Math.round(at.x)
            y: Math.round(at.y)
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
