import QtQuick
import Pelko

// The time since `start` as a running clock ("mm:ss", "h:mm:ss" from one
// hour on), turning over exactly when another whole second has passed.
// Font and colour are the caller's.
Text {
    id: clock
    property date start: new Date()
    // On screen: its window drawn too (a clock in a window made ahead and
    // hidden does not tick).
    readonly property bool shown: visible && SharedViews.showing(Window.visibility)

    textFormat: Text.PlainText
    text: SharedViews.elapsedSince(start)

    // A clock not on screen does not tick: restarting it would run its
    // timer whatever `running` says, and wake the app every second.
    function refresh() {
        text = SharedViews.elapsedSince(start)
        tick.interval = SharedViews.msUntilNextSecond(start)
        if (clock.shown)
            tick.restart()
    }
    onStartChanged: refresh()
    onShownChanged: if (shown) refresh()
    Component.onCompleted: refresh()

    Timer {
        id: tick
        running: clock.shown
        repeat: false
        onTriggered: clock.refresh()
    }
}
