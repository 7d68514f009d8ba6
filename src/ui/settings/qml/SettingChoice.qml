import QtQuick
import QtQuick.Controls

// A drop-down over a setting: `choices` are objects of a title and a value
// (named by textRole and valueRole), `current` the setting's value. The box
// shows the choice of `current` from its first frame: the index is worked
// out from the choices themselves, not from the box's own model, which is
// still empty while the box is being made.
ComboBox {
    id: box
    property var choices: []
    property var current
    signal chosen(var value)

    textRole: "title"
    valueRole: "value"
    model: choices
    currentIndex: {
        const list = box.choices || []
        for (let i = 0; i < list.length; ++i)
            if (list[i][box.valueRole] === box.current)
                return i
        return -1
    }
    onActivated: (index) => box.chosen(box.choices[index][box.valueRole])
}
