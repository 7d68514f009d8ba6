import QtQuick
import QtQuick.Controls
import Pelko

// The left column of the Library window: Home, Ask, Needs you, the projects
// and a new-project row, the tools, the memory line and the library footer.
Item {
    id: sidebar
    property bool scrolls: true
    property bool searching: false
    signal hide()
    // Down in the search field: the page takes the keyboard.
    signal toPage()

    readonly property Item searchBox: searchLoader.item

    SidebarProjects { id: projects }

    // Opens the search field, then gives it the caret once it exists; what
    // is typed meanwhile waits for it.
    function openSearch() {
        TypeAhead.hold(sidebar)
        searching = true
        Qt.callLater(sidebar.focusSearchField)
    }
    function focusSearchField() {
        if (searchLoader.item)
            searchLoader.item.focusField()
    }

    component SidebarNavRow: Item {
        id: navRow
        property string kind
        property string itemID
        property string title
        property alias leading: leadingSlot.data
        property alias trailing: trailingSlot.data
        readonly property bool selected: LibraryViewModel.selectionKind !== "" && LibraryViewModel.pageKey === itemID && LibraryViewModel.isSelected(kind, itemID)
        signal clicked()
        onClicked: LibraryViewModel.open(navRow.kind, navRow.itemID)
        activeFocusOnTab: true
        width: parent ? parent.width : 0
        height: 30
        Rectangle {
            anchors.fill: parent
            radius: 7
            color: navRow.selected ? Qt.rgba(0, 0, 0, 0.065) : rowHover.hovered ? Qt.rgba(0, 0, 0, 0.045) : "transparent"
        }
        Row {
            anchors { left: parent.left; leftMargin: 9; verticalCenter: parent.verticalCenter }
            spacing: 10
            Item { id: leadingSlot; width: 18; height: 18; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: navRow.width - 18 - 10 - 9 - 9 - 4 - trailingSlot.width
                elide: Text.ElideRight
                text: navRow.title
                font.pixelSize: 13
                font.weight: navRow.selected ? Font.Medium : Font.Normal
                color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, navRow.selected ? 1 : 0.86)
            }
        }
        Item {
            id: trailingSlot
            anchors { right: parent.right; rightMargin: 9; verticalCenter: parent.verticalCenter }
            width: childrenRect.width
            height: childrenRect.height
        }
        HoverHandler { id: rowHover }
        TapHandler { onTapped: navRow.clicked() }
    }

    component SidebarIcon: Symbol {
        size: 13
        color: Theme.inkDim
        x: (18 - size) / 2
        y: (18 - size) / 2
    }

    component SidebarCount: Item {
        id: count
        property int value: 0
        property bool alert: false
        visible: value >= 1
        width: visible ? (alert ? Math.max(18, badgeText.implicitWidth + 10) : plain.implicitWidth) : 0
        height: 18
        Text {
            textFormat: Text.PlainText
            id: plain
            visible: !count.alert
            anchors.verticalCenter: parent.verticalCenter
            text: count.value
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Theme.inkFaint
        }
        Rectangle {
            visible: count.alert
            anchors.fill: parent
            radius: height / 2
            color: Theme.homeWarn
            Text {
                textFormat: Text.PlainText
                id: badgeText
                anchors.centerIn: parent
                text: count.value
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: "white"
            }
            HoverHandler { id: badgeHover }
            ToolTipText { shown: badgeHover.hovered; text: LibrarySidebarModel.dueHelp }
        }
    }

    component SidebarTool: Item {
        id: tool
        property string help
        property bool on: false
        property string symbol
        property bool engines: false
        signal clicked()
        activeFocusOnTab: true
        width: 30
        height: 30
        readonly property color tint: on || toolHover.hovered ? Theme.ink : Theme.inkDim
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: tool.on || toolHover.hovered ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
        }
        Symbol {
            visible: !tool.engines
            anchors.centerIn: parent
            name: tool.symbol
            size: 14
            color: tool.tint
        }
        EnginesGlyph {
            visible: tool.engines
            anchors.centerIn: parent
            size: 20
            color: tool.tint
        }
        HoverHandler { id: toolHover }
        TapHandler { onTapped: tool.clicked() }
        ToolTipText { shown: toolHover.hovered; text: help; delay: 600 }
    }

    Column {
        id: top
        anchors { left: parent.left; right: parent.right; top: parent.top }

        // Hide and search, at the trailing end.
        Item {
            width: parent.width
            height: 52
            WindowDragArea { anchors.fill: parent }
            Row {
                anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                spacing: 2
                ChromeButton {
                    objectName: "hideSidebarButton"
                    symbol: "sidebar.left"
                    help: "Hide the sidebar"
                    onClicked: sidebar.hide()
                }
                ChromeButton {
                    objectName: "sidebarSearchButton"
                    symbol: "magnifyingglass"
                    help: "Search (Ctrl+K)"
                    onClicked: sidebar.openSearch()
                }
            }
        }
        Loader {
            id: searchLoader
            x: 10
            width: parent.width - 20
            active: sidebar.searching || LibraryState.search !== ""
            height: active ? 36 : 0
            sourceComponent: Item {
                readonly property alias box: box
                function focusField() { box.focusField() }
                SidebarSearchField {
                    id: box
                    width: parent.width
                    height: 30
                    onClose: sidebar.searching = false
                    onToResults: sidebar.toPage()
                }
            }
        }
    }

    // Home, Ask, Needs you, the projects and "New project", one under the
    // other. The projects are a list of their own, each row kept by its slug:
    // only the rows on screen are built, and a long list scrolls in the room
    // left between the rows above and "New project".
    Column {
        id: items
        anchors { left: parent.left; right: parent.right; top: top.bottom }
        topPadding: 2
        spacing: 1
        Column {
            id: above
            x: 10
            width: items.width - 20
            spacing: 1

            SidebarNavRow {
                objectName: "homeRow"
                kind: "today"
                title: "Home"
                leading: SidebarIcon { name: "house" }
            }
            SidebarNavRow {
                objectName: "askRow"
                kind: "ask"
                title: "Ask"
                leading: SidebarIcon { name: "bubble.left" }
                trailing: Spinner {
                    visible: LibrarySidebarModel.askPending
                    running: visible
                    width: visible ? 16 : 0
                    height: 16
                }
            }
            SidebarNavRow {
                objectName: "needsYouRow"
                kind: "promises"
                title: "Needs you"
                leading: SidebarIcon { name: "checkmark.circle" }
                trailing: SidebarCount { value: LibrarySidebarModel.dueCount; alert: true }
            }
            Text {
                leftPadding: 9
                rightPadding: 9
                topPadding: 18
                bottomPadding: 4
                text: "Projects"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.inkFaint
            }
        }
        RowList {
            id: list
            objectName: "sidebarList"
            width: items.width
            height: Math.max(0, Math.min(contentHeight, sidebar.height - top.height - bottomPart.height
                                                        - above.height - newProject.height - 2 - 14))
            interactive: sidebar.scrolls && contentHeight > height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            spacing: 1
            ScrollBar.vertical: AppScrollBar { visible: sidebar.scrolls }
            rows: projects.rows
            delegate: Item {
                Component.onCompleted: ListView.view.settle(this)
                id: projectRow
                required property var row
                width: list.width
                height: 30
                // Made in a turn of the list's own: a long list of projects
                // moved far makes a screenful.
                MadeInTurn {
                    x: 10
                    width: list.width - 20
                    sourceComponent: SidebarNavRow {
                        kind: "project"
                        itemID: projectRow.row.slug
                        title: projectRow.row.name
                        leading: ProjectDot { initial: projectRow.row.initial; dotColor: projectRow.row.color; size: 18 }
                        trailing: SidebarCount { value: projectRow.row.count; alert: false }
                    }
                }
            }
        }
        Item {
            id: newProject
            objectName: "newProjectRow"
            activeFocusOnTab: true
            x: 10
            width: items.width - 20
            height: 30
            Rectangle {
                anchors.fill: parent
                radius: 7
                color: newHover.hovered ? Qt.rgba(0, 0, 0, 0.045) : "transparent"
            }
            Row {
                anchors { left: parent.left; leftMargin: 9; verticalCenter: parent.verticalCenter }
                spacing: 10
                Item {
                    width: 18
                    height: 18
                    Symbol { anchors.centerIn: parent; name: "plus"; size: 13; color: Theme.inkFaint }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "New project"
                    font.pixelSize: 13
                    color: Theme.inkFaint
                }
            }
            HoverHandler { id: newHover }
            // The name is typed at once, while the page is written and made.
            TapHandler {
                onTapped: {
                    TypeAhead.hold(newProject)
                    LibrarySidebarModel.newProject()
                }
            }
            ToolTipText { shown: newHover.hovered; text: "Start a project space"; delay: 600 }
        }
    }

    Column {
        id: bottomPart
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }

        Item {
            visible: LibrarySidebarModel.memoryStatus !== ""
            width: parent.width
            height: visible ? 24 : 0
            Row {
                anchors { horizontalCenter: parent.horizontalCenter; top: parent.top }
                spacing: 8
                Spinner { width: 14; height: 14; running: parent.parent.visible }
                Text {
                    textFormat: Text.PlainText
                    text: LibrarySidebarModel.memoryStatus
                    font.pixelSize: 12
                    color: Theme.inkDim
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, bottomPart.width - 28 - 22)
                }
            }
        }
        Item {
            width: parent.width
            height: 40
            Row {
                x: 14
                width: parent.width - 28
                spacing: 2
                SidebarTool {
                    objectName: "enginesTool"
                    help: "Engines"
                    engines: true
                    on: LibraryViewModel.selectionKind !== "" && LibraryViewModel.toolOn("engines")
                    onClicked: LibraryViewModel.open("engines")
                }
                SidebarTool {
                    objectName: "peopleTool"
                    help: "People"
                    symbol: "person"
                    on: LibraryViewModel.selectionKind !== "" && LibraryViewModel.toolOn("people")
                    onClicked: LibraryViewModel.open("people")
                }
                SidebarTool {
                    objectName: "companiesTool"
                    help: "Companies"
                    symbol: "building.2"
                    on: LibraryViewModel.selectionKind !== "" && LibraryViewModel.toolOn("companies")
                    onClicked: LibraryViewModel.open("companies")
                }
                Item { width: parent.width - 4 * 30 - 6; height: 1 }
                SidebarTool {
                    objectName: "settingsTool"
                    help: "Settings"
                    symbol: "gearshape"
                    onClicked: LibraryViewModel.showSettings()
                }
            }
        }
        Rectangle {
            x: 10
            width: parent.width - 20
            height: 1
            color: Theme.inkLine
        }
        Item {
            width: parent.width
            height: 10 + 34 + 12
            Item {
                id: footer
                objectName: "libraryFooter"
                activeFocusOnTab: true
                x: 10
                y: 10
                width: parent.width - 20
                height: 34
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: footerHover.hovered ? Qt.rgba(0, 0, 0, 0.045) : "transparent"
                }
                Row {
                    x: 6
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 9
                    Rectangle {
                        width: 26
                        height: 26
                        radius: 7
                        color: "black"
                        PelkoMark { anchors.centerIn: parent; size: 11; color: "white"; phase: 0 }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            text: "Runs on your Claude plan"
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: Theme.ink
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 10
                            width: Math.min(implicitWidth, footer.width - 50)
                            elide: Text.ElideRight
                        }
                        Text {
                            text: "Local files \u00b7 " + SharedViews.libraryFolder
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.inkDim
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 10
                            width: Math.min(implicitWidth, footer.width - 50)
                            elide: Text.ElideRight
                        }
                    }
                }
                HoverHandler { id: footerHover }
                TapHandler { onTapped: LibrarySidebarModel.openLibraryFolder() }
                ToolTipText { shown: footerHover.hovered; text: "Open " + SharedViews.libraryFolder + " in the file manager"; delay: 600 }
            }
        }
    }
}
