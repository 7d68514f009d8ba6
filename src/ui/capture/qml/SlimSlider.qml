import QtQuick
import Pelko

// A thin track with a knob that shows only while the pointer is over it or a
// drag runs. The pointer maps to values over the full width; the knob travels
// over the width less its diameter. A disabled slider dims its fill and never
// shows the knob.
Item {
    id: slider
    property real value: 0
    property real from: 0
    property real to: 1
    property color tint: Theme.ink
    property real track: 4
    property real knob: 12
    property bool dragging: false
    readonly property bool hover: area.containsMouse
    readonly property real fraction: SharedViews.sliderFraction(value, from, to)
    readonly property bool active: enabled && (hover || dragging)
    // True when a drag begins, false when it ends.
    signal editingChanged(bool editing)
    // Emitted for every value the pointer sets.
    signal moved(real value)

    implicitHeight: 14
    implicitWidth: 120

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: slider.width
        height: slider.track
        radius: height / 2
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.12)
    }
    Rectangle {
        objectName: "fill"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(slider.width * slider.fraction, slider.track)
        height: slider.track
        radius: height / 2
        color: slider.enabled ? slider.tint : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.25)
    }
    Rectangle {
        // the knob's shadow
        x: knobCircle.x
        y: knobCircle.y + 0.5
        width: slider.knob
        height: slider.knob
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.18)
        scale: knobCircle.scale
        opacity: knobCircle.opacity
    }
    Rectangle {
        id: knobCircle
        objectName: "knob"
        anchors.verticalCenter: parent.verticalCenter
        x: (slider.width - slider.knob) * slider.fraction
        width: slider.knob
        height: slider.knob
        radius: width / 2
        color: slider.tint
        scale: slider.active ? 1 : 0.2
        opacity: slider.active ? 1 : 0
        Behavior on scale { NumberAnimation { duration: Theme.quickDuration; easing: Theme.quickEasing } }
        Behavior on opacity { NumberAnimation { duration: Theme.quickDuration; easing: Theme.quickEasing } }
    }

    // pointer only: a drag along the track; a press in its middle would jump to half
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        function change(x) {
            if (!slider.dragging) {
                slider.dragging = true
                slider.editingChanged(true)
            }
            slider.value = SharedViews.sliderValue(x, slider.width, slider.from, slider.to)
            slider.moved(slider.value)
        }
        function end() {
            if (!slider.dragging)
                return
            slider.dragging = false
            slider.editingChanged(false)
        }
        onPressed: mouse => change(mouse.x)
        onPositionChanged: mouse => { if (pressed) change(mouse.x) }
        onReleased: end()
        onCanceled: end()
    }
}
