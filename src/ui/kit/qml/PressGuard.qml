import QtQuick

// Fills an overlay (a panel, sheet, editor or card drawn over other views)
// under its content, so that every press, wheel turn and hover inside its
// bounds stays with it. Declare it first in the overlay: its controls lie
// above it and take their own presses. The mouse area takes a press nothing
// above took; but once a control's tap handler has watched a press, the
// scene offers it to the handlers beneath and no longer to items, so the tap
// handler here takes it for good, and no card or row beneath acts on it too.
MouseArea {
    anchors.fill: parent
    acceptedButtons: Qt.AllButtons
    hoverEnabled: true
    onWheel: (wheel) => wheel.accepted = true
    TapHandler {
        gesturePolicy: TapHandler.WithinBounds
        acceptedButtons: Qt.AllButtons
    }
}
