import QtQuick
import QtQuick.Controls

// A page's content, in a vertical scroll view with visible indicators only
// when `enabled`; otherwise the content as it is (inside a parent that scrolls).
Item {
    id: scrolling
    property bool enabled: true
    default property alias content: holder.data
    readonly property real contentHeight: holder.childrenRect.height
    implicitHeight: enabled ? 0 : contentHeight

    Flickable {
        id: flick
        anchors.fill: parent
        visible: scrolling.enabled
        interactive: scrolling.enabled
        clip: true
        contentWidth: width
        contentHeight: scrolling.enabled ? scrolling.contentHeight : 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar { objectName: "pageScrollBar"; policy: scrolling.enabled ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
    }
    Item {
        id: holder
        parent: scrolling.enabled ? flick.contentItem : scrolling
        width: scrolling.width
        height: childrenRect.height
    }
}
