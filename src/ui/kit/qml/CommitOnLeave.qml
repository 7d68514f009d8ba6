import QtQuick
import Pelko

// How a field that keeps a value writes it: whenever the user leaves it
// (Return, a click elsewhere, Tab, the window losing the keyboard), when the
// view goes (a page change, its window closed: only that window's fields)
// and when the app asks before it acts on the files (a recording's stop, the
// app's end). `commit` runs each time; the handler writes only what differs
// from the file.
//     TextField { id: f; CommitOnLeave { field: f; value: model.name; onCommit: model.save(f.text) } }
//
// A field that shows a model's value takes it through `value`, not through a
// binding of its own `text`: a model announces many of its changes with one
// signal, and a binding would put the model's value back over what is being
// typed at each of them. The field takes the value at first and whenever it
// changes while the field holds nothing unsaved (what it last took, or what
// it last handed on, whose written form then shows); typed text stays until
// it is handed on.
//
// An editable spin box keeps its number the same way: its handler takes
// `number()`, the number typed in the box (its value while nothing is
// typed), as the box itself takes it only on Return or when it is left,
// not at a window's closing or the app's end.
//     SpinBox { id: s; editable: true; CommitOnLeave { id: l; field: s; onCommit: model.minute = l.number() } }
QtObject {
    id: leave
    required property Item field
    // What the model holds; left undefined, the field's text is its own.
    property var value
    signal commit()
    // The field took the model's value (at first, or a change while nothing was typed).
    signal took()

    // The value the field last took, and the text it last handed on.
    property var taken
    property var handed: null

    function take() {
        leave.taken = leave.value
        if (leave.field.text !== leave.value)
            leave.field.text = leave.value
        leave.handed = leave.field.text
        leave.took()
    }
    function number() {
        const box = leave.field
        const typed = box.contentItem ? box.contentItem.text : ""
        if (typed === box.displayText)
            return box.value
        let n = NaN
        try { n = box.valueFromText(typed, box.locale) } catch (error) {}
        return isNaN(n) ? box.value : Math.max(Math.min(box.from, box.to), Math.min(Math.max(box.from, box.to), n))
    }
    function handOn() {
        leave.handed = leave.field.text
        leave.commit()
    }
    onValueChanged: {
        if (leave.value === undefined)
            return
        const unsaved = leave.field.text !== leave.taken && leave.field.text !== leave.handed
        if (unsaved)
            leave.taken = leave.value
        else
            leave.take()
    }
    readonly property Connections fieldWatch: Connections {
        target: leave.field
        ignoreUnknownSignals: true  // a TextArea has no Return of its own
        function onActiveFocusChanged() { if (!leave.field.activeFocus) leave.handOn() }
        function onAccepted() { leave.handOn() }
    }
    readonly property Connections flushWatch: Connections {
        target: TextCommits
        function onCommitRequested(window) {
            if (!window || window === leave.field.Window.window)
                leave.handOn()
        }
    }
    // A page made over several frames can show its field, and take keys,
    // before this is complete: what was typed by then stays.
    Component.onCompleted: {
        if (leave.value === undefined)
            return
        if (leave.field.text === "")
            leave.take()
        else
            leave.taken = leave.value
    }
    Component.onDestruction: leave.handOn()
}
