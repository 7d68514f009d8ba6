import QtQuick
import QtQuick.Controls
import Pelko

// The Library window's one search box: edits LibraryState.search live; Return
// brings the results back, the clear button and Escape empty it and close it.
Rectangle {
    id: box
    signal close()
    // Down in the field: the keyboard goes on to the results.
    signal toResults()
    readonly property alias field: input

    function focusField() { TypeAhead.handTo(input) }

    implicitHeight: 30
    radius: 8
    color: Qt.rgba(0, 0, 0, 0.05)

    function clearAndClose() {
        LibraryState.search = ""
        box.close()
    }

    Symbol {
        id: glass
        anchors { left: parent.left; leftMargin: 9; verticalCenter: parent.verticalCenter }
        name: "magnifyingglass"
        size: 12
        color: Theme.inkFaint
    }
    TextInput {
        id: input
        objectName: "searchField"
        activeFocusOnTab: true
        anchors {
            left: glass.right; leftMargin: 7
            right: clear.visible ? clear.left : parent.right; rightMargin: clear.visible ? 7 : 9
            verticalCenter: parent.verticalCenter
        }
        clip: true
        font.pixelSize: 13
        color: Theme.ink
        selectByMouse: true
        text: LibraryState.search
        onTextEdited: LibraryState.search = text
        onAccepted: LibraryViewModel.submitSearch()
        Keys.onEscapePressed: box.clearAndClose()
        Keys.onDownPressed: box.toResults()
        Text {
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            visible: input.text === ""
            text: "Search everything"
            font.pixelSize: 13
            color: Theme.inkFaint
        }
    }
    Item {
        id: clear
        activeFocusOnTab: true
        objectName: "searchClear"
        visible: LibraryState.search !== ""
        width: 12
        height: 12
        anchors { right: parent.right; rightMargin: 9; verticalCenter: parent.verticalCenter }
        Symbol {
            anchors.centerIn: parent
            name: "xmark.circle.fill"
            size: 12
            color: Theme.inkFaint
        }
        HoverHandler { id: clearHover }
        TapHandler { onTapped: box.clearAndClose() }
        ToolTipText { shown: clearHover.hovered; text: "Clear" }
    }
}
