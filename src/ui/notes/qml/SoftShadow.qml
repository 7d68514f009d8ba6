import QtQuick

// A soft shadow under a rounded shape, made of a few spreading layers: fill
// the shape's area with it and put it behind the shape.
Item {
    id: shadow
    property real radius: 0
    property real blur: 12        // how far it spreads
    property real offsetY: 6
    property real strength: 0.2   // black opacity summed over the layers

    Repeater {
        model: 4
        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * shadow.blur / 4
            x: -spread / 2
            y: shadow.offsetY - spread / 2
            width: shadow.width + spread
            height: shadow.height + spread
            radius: shadow.radius + spread / 2
            color: "black"
            opacity: shadow.strength / 4
            antialiasing: true
        }
    }
}
