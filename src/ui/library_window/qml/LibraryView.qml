import QtQuick
import QtQuick.Controls
import Pelko

// The Library window: the sidebar beside the page area, whose page follows
// the selected place (LibraryViewModel.page), with the top bar, the bar back to the
// search results, the window's shortcuts and the sheet of an open action run.
Rectangle {
    id: root
    property int chromeBand: 52
    color: Theme.paper
    implicitWidth: 1180
    implicitHeight: 760

    // The window is made ahead, hidden: it appears (takes Today when
    // nothing is chosen, and logs its page) each time it shows.
    Connections {
        target: root.Window.window
        ignoreUnknownSignals: true
        function onVisibleChanged() {
            if (root.Window.window.visible)
                LibraryViewModel.appeared(root)
        }
    }

    // Opens the sidebar's search field and gives it the caret.
    function openSearch() {
        LibraryViewModel.openSearch()
    }
    Connections {
        target: LibraryViewModel
        function onSearchRequested() {
            // The keys typed from now wait for the search field.
            TypeAhead.hold(root)
            if (sidebarLoader.item)
                sidebarLoader.item.openSearch()
            else
                root.searchPending = true
        }
    }
    property bool searchPending: false

    // Gives the keyboard to the first control of the page (the first result
    // of a search).
    function focusPage() {
        const page = pages.count > 0 ? pages.itemAt(0) : null
        if (!page || !page.item)
            return
        const first = page.item.nextItemInFocusChain(true)
        for (let up = first; up; up = up.parent) {
            if (up === page.item) {
                first.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    // The page for each place. A page naming an item takes the key of the
    // place its loader was made for (the loader is the context object of
    // what it makes), which never changes.
    function pageComponent(page) {
        switch (page) {
        case "results": return resultsPage
        case "today": return todayPage
        case "ask": return askPage
        case "captureNote": return captureNotePage
        case "captureDetail": return captureDetailPage
        case "notFound": return notFoundPage
        case "person": return personPage
        case "project": return projectPage
        case "company": return companyPage
        case "promises": return promisesPage
        case "ideas": return ideasPage
        case "engines": return enginesPage
        case "people": return peoplePage
        case "companies": return companiesPage
        }
        return todayPage
    }
    // The pages whose field takes the keyboard as they show.
    readonly property var takesTyping: ["ask"]
    // The results follow the search as it is typed.
    Component { id: resultsPage; SearchPage { query: LibraryState.search } }
    Component { id: todayPage; TodayView {} }
    Component { id: askPage; AskPage {} }
    Component { id: captureNotePage; CaptureNoteView { captureID: placeKey } }
    Component { id: captureDetailPage; CaptureDetailView { captureID: placeKey } }
    Component { id: notFoundPage; NotFoundPage {} }
    Component { id: personPage; PersonPage { slug: placeKey } }
    Component { id: projectPage; ProjectPage { slug: placeKey } }
    Component { id: companyPage; CompanyPage { domain: placeKey } }
    Component { id: promisesPage; PromisesView {} }
    Component { id: ideasPage; IdeasView {} }
    Component { id: enginesPage; EnginesView {} }
    Component { id: peoplePage; PeopleIndex {} }
    Component { id: companiesPage; CompaniesIndex {} }

    // The sidebar slot: 232 points while shown, sliding in from the leading edge.
    Item {
        id: sidebarSlot
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: LibraryViewModel.sidebarShown ? 232 : 0
        clip: true
        Behavior on width { NumberAnimation { duration: Theme.quickDuration; easing: Theme.quickEasing } }

        Rectangle {
            width: 232
            height: parent.height
            x: parent.width - width
            color: Qt.rgba(0.969, 0.969, 0.973, 1)
            AsyncLoader {
                id: sidebarLoader
                anchors { fill: parent; rightMargin: 1 }
                active: LibraryViewModel.sidebarShown
                // Built a piece per frame, as the pages are: the window shows
                // at once and its sidebar comes in over the next frames.
                sourceComponent: LibrarySidebar {
                    objectName: "librarySidebar"
                    scrolls: true
                    onHide: LibraryViewModel.sidebarVisible = false
                    onToPage: root.focusPage()
                }
                onLoaded: if (root.searchPending) {
                    root.searchPending = false
                    item.openSearch()
                }
                onStatusChanged: LibraryViewModel.setSidebarReady(status === Loader.Ready)
                onActiveChanged: if (!active && root.searchPending) {
                    root.searchPending = false
                    TypeAhead.letGo(root)
                }
            }
            Rectangle {
                anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
                width: 1
                color: Theme.inkLine
            }
        }
    }

    // The page area.
    Item {
        id: pageArea
        anchors { left: sidebarSlot.right; right: parent.right; top: parent.top; bottom: parent.bottom }

        Item {
            id: pageHolder
            anchors { left: parent.left; right: parent.right; top: resultsBar.bottom; bottom: parent.bottom }
            Repeater {
                id: pages
                // A new place builds a new page with fresh state, a piece per
                // frame so that a big page never holds the window still.
                model: [LibraryViewModel.page + "\u0001" + LibraryViewModel.pageKey]
                // Each page takes the place it is made for from its own entry
                // of the model, once, as it is made: a page going away never
                // hears of the next place (its models would read that one,
                // its fields write there).
                delegate: AsyncLoader {
                    required property string modelData
                    readonly property string pageName: modelData.split("\u0001")[0]
                    readonly property string placeKey: modelData.split("\u0001")[1]
                    objectName: "page"
                    // A page that gives its field the keyboard as it shows
                    // (Ask's composer) has what is typed meanwhile wait for it.
                    Component.onCompleted: if (root.takesTyping.indexOf(pageName) >= 0) TypeAhead.hold(this)
                    onLoaded: LibraryViewModel.pageBuilt()
                    width: pageHolder.width
                    height: pageHolder.height
                    sourceComponent: root.pageComponent(pageName)
                }
            }
        }

        // The bar back to the results, under the top bar's strip.
        Rectangle {
            id: resultsBar
            objectName: "resultsBar"
            anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 52 }
            visible: LibraryViewModel.resultsBarShown
            height: visible ? 30 : 0
            color: Theme.paper
            Row {
                activeFocusOnTab: true
                anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                spacing: 4
                Symbol { anchors.verticalCenter: parent.verticalCenter; name: "chevron.left"; size: 11; color: Theme.ink }
                Text {
                    textFormat: Text.PlainText
                    objectName: "resultsBarText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: LibraryViewModel.resultsBarText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.ink
                }
                TapHandler { onTapped: LibraryViewModel.showResultsAgain() }
            }
            Text {
                activeFocusOnTab: true
                objectName: "resultsBarClear"
                anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                text: "Clear"
                font.pixelSize: 12
                color: Theme.inkDim
                TapHandler { onTapped: LibraryViewModel.clearSearch() }
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                color: Theme.inkLine
            }
        }

        // The top bar over the page area.
        Item {
            id: topBar
            objectName: "topBar"
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 52
            WindowDragArea { anchors.fill: parent }
            Row {
                anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                spacing: 4
                BackHomeButtons {
                    visible: LibraryViewModel.topBarLeading === "backHome"
                    onBack: LibraryViewModel.backOrHome()
                    onHome: LibraryViewModel.goHome()
                }
                ChromeButton {
                    objectName: "showSidebarButton"
                    visible: LibraryViewModel.topBarLeading === "showButtons"
                    symbol: "sidebar.left"
                    help: "Show the sidebar"
                    onClicked: LibraryViewModel.sidebarVisible = true
                }
                ChromeButton {
                    objectName: "topSearchButton"
                    visible: LibraryViewModel.topBarLeading === "showButtons"
                    symbol: "magnifyingglass"
                    help: "Search (Ctrl+K)"
                    onClicked: LibraryViewModel.openSearch()
                }
            }
            Loader {
                anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                // A page puts its own controls here through a `topBarItems` component.
                readonly property var page: pages.count > 0 ? pages.itemAt(0) : null
                readonly property Component items: page && page.item && page.item.topBarItems ? page.item.topBarItems : null
                sourceComponent: items ? items : takeNotes
                Component { id: takeNotes; TakeNotesButton {} }
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+Shift+H"
        context: Qt.WindowShortcut
        onActivated: LibraryViewModel.goHome()
    }
    Shortcut {
        sequence: "Ctrl+K"
        context: Qt.WindowShortcut
        onActivated: LibraryViewModel.openSearch()
    }
    // The keys the tray menu shows beside its items.
    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.WindowShortcut
        onActivated: LibraryViewModel.showSettings()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.WindowShortcut
        onActivated: LibraryViewModel.quit()
    }
    Shortcut {
        sequence: "Ctrl+["
        context: Qt.WindowShortcut
        enabled: LibraryViewModel.canGoBack
        onActivated: LibraryViewModel.goBack()
    }
    Shortcut {
        sequence: "Ctrl+]"
        context: Qt.WindowShortcut
        enabled: LibraryViewModel.canGoForward
        onActivated: LibraryViewModel.goForward()
    }

    Popup {
        id: runSheet
        objectName: "runDetailSheet"
        parent: Overlay.overlay
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        visible: RunDetailHost.openRun !== ""
        onClosed: if (RunDetailHost.openRun !== "") RunDetailHost.close()
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.max(0, Math.round((parent.height - height) / 3)) : 0
        background: Rectangle {
            radius: 12
            color: Theme.paper
            PressGuard {}
        }
        contentItem: AsyncLoader {
            active: RunDetailHost.openRun !== ""
            sourceComponent: ActionRunDetail {
                runID: RunDetailHost.openRun
                onClosed: RunDetailHost.close()
            }
        }
    }
}
