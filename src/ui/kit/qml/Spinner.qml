import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl
import Pelko

// The busy indicator of every view: the style's arc, turning while it runs
// and its window is drawn. The style's own indicator turns and fades with
// animators, which end only when their window draws a frame: in a window
// made ahead and hidden one never ends and keeps the app's animation clock
// ticking at the screen's rate, at rest. This one turns with a plain
// animation that stops with the window, and fades by the clock.
BusyIndicator {
    id: control
    readonly property bool shown: visible && SharedViews.showing(Window.visibility)

    contentItem: BusyIndicatorImpl {
        implicitWidth: 28
        implicitHeight: 28
        color: control.palette.text

        running: control.running
        opacity: control.running ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }

        NumberAnimation on rotation {
            running: control.running && control.shown
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
