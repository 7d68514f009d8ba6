import QtQuick

// The empty part of the top bar: dragging it moves the window, through the
// window manager when one answers, else by hand.
Item {
    id: area
    property point pressedAt
    property point windowAt
    property bool byHand: false

    DragHandler {
        target: null
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: {
            const win = area.Window.window
            if (!active || !win)
                return
            area.byHand = !win.startSystemMove()
            area.pressedAt = area.mapToGlobal(centroid.pressPosition.x, centroid.pressPosition.y)
            area.windowAt = Qt.point(win.x, win.y)
        }
        onTranslationChanged: {
            const win = area.Window.window
            if (!active || !area.byHand || !win)
                return
            win.x = area.windowAt.x + translation.x
            win.y = area.windowAt.y + translation.y
        }
    }
}
