import QtQuick
import Pelko

// How a field that keeps a value writes it: whenever the user leaves it
// (Return, a click elsewhere, Tab, the window losing the keyboard), when the
// view goes (a page change, a window closed) and when the app asks before it
// acts on the files (a recording's stop, the app's end). `commit` runs each
// time; the handler writes only what differs from the file.
//     TextField { id: f; CommitOnLeave { field: f; onCommit: model.save(f.text) } }
QtObject {
    id: leave
    required property Item field
    signal commit()

    readonly property Connections fieldWatch: Connections {
        target: leave.field
        ignoreUnknownSignals: true  // a TextArea has no Return of its own
        function onActiveFocusChanged() { if (!leave.field.activeFocus) leave.commit() }
        function onAccepted() { leave.commit() }
    }
    readonly property Connections flushWatch: Connections {
        target: TextCommits
        function onCommitRequested() { leave.commit() }
    }
    Component.onDestruction: leave.commit()
}
