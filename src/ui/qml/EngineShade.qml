import QtQuick

// The translucent white beside the engine editor; a click calls `tapped`,
// which closes the editor as its own close command does.
Rectangle {
    id: shade
    signal tapped()
    color: Qt.rgba(1, 1, 1, 0.55)
    TapHandler { onTapped: shade.tapped() }
}
