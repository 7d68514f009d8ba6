import QtQuick
import QtQuick.Controls
import Pelko

// The Library window: the sidebar beside the page area, whose page follows
// the selected place (LibraryWindow.page), with the top bar, the bar back to the
// search results, the window's shortcuts and the sheet of an open action run.
Rectangle {
    id: root
    property int chromeBand: 52
    color: Theme.paper
    implicitWidth: 1180
    implicitHeight: 760

    Component.onCompleted: LibraryWindow.appeared()

    // Opens the sidebar's search field and gives it the caret.
    function openSearch() {
        LibraryWindow.openSearch()
    }
    Connections {
        target: LibraryWindow
        function onSearchRequested() {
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

    // The page for each place. A page not built yet is a plain page named
    // after its place.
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
    Component { id: resultsPage; SearchResultsView { query: LibraryState.search } }
    Component { id: todayPage; TodayView {} }
    Component { id: askPage; AskView {} }
    Component { id: captureNotePage; CaptureNoteView { captureID: LibraryWindow.pageKey } }
    Component { id: captureDetailPage; CaptureDetailView { captureID: LibraryWindow.pageKey } }
    Component { id: notFoundPage; NotFoundPage {} }
    Component { id: personPage; PersonPage { slug: LibraryWindow.pageKey } }
    Component { id: projectPage; ProjectPage { slug: LibraryWindow.pageKey } }
    Component { id: companyPage; CompanyPage { domain: LibraryWindow.pageKey } }
    Component { id: promisesPage; PromisesView {} }
    Component { id: ideasPage; IdeasView {} }
    Component { id: enginesPage; EnginesView {} }
    Component { id: peoplePage; PeopleIndex {} }
    Component { id: companiesPage; CompaniesIndex {} }

    // The sidebar slot: 232 points while shown, sliding in from the leading edge.
    Item {
        id: sidebarSlot
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: LibraryWindow.sidebarShown ? 232 : 0
        clip: true
        Behavior on width { NumberAnimation { duration: Theme.quickDuration; easing: Theme.quickEasing } }

        Rectangle {
            width: 232
            height: parent.height
            x: parent.width - width
            color: Qt.rgba(0.969, 0.969, 0.973, 1)
            Loader {
                id: sidebarLoader
                anchors { fill: parent; rightMargin: 1 }
                active: LibraryWindow.sidebarShown
                // Built a piece per frame, as the pages are: the window shows
                // at once and its sidebar comes in over the next frames.
                asynchronous: true
                sourceComponent: LibrarySidebar {
                    objectName: "librarySidebar"
                    scrolls: true
                    onHide: LibraryWindow.sidebarVisible = false
                    onToPage: root.focusPage()
                }
                onLoaded: if (root.searchPending) {
                    root.searchPending = false
                    item.openSearch()
                }
                onStatusChanged: LibraryWindow.setSidebarReady(status === Loader.Ready)
                onActiveChanged: if (!active) root.searchPending = false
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
                model: [LibraryWindow.page + "\u0001" + LibraryWindow.pageKey]
                delegate: Loader {
                    objectName: "page"
                    asynchronous: true
                    onLoaded: LibraryWindow.pageBuilt()
                    readonly property string pageName: LibraryWindow.page
                    width: pageHolder.width
                    height: pageHolder.height
                    sourceComponent: root.pageComponent(LibraryWindow.page)
                }
            }
        }

        // The bar back to the results, under the top bar's strip.
        Rectangle {
            id: resultsBar
            objectName: "resultsBar"
            anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 52 }
            visible: LibraryWindow.resultsBarShown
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
                    text: LibraryWindow.resultsBarText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.ink
                }
                TapHandler { onTapped: LibraryWindow.showResultsAgain() }
            }
            Text {
                activeFocusOnTab: true
                objectName: "resultsBarClear"
                anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                text: "Clear"
                font.pixelSize: 12
                color: Theme.inkDim
                TapHandler { onTapped: LibraryWindow.clearSearch() }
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
                    visible: LibraryWindow.topBarLeading === "backHome"
                    onBack: LibraryWindow.backOrHome()
                    onHome: LibraryWindow.goHome()
                }
                ChromeButton {
                    objectName: "showSidebarButton"
                    visible: LibraryWindow.topBarLeading === "showButtons"
                    symbol: "sidebar.left"
                    help: "Show the sidebar"
                    onClicked: LibraryWindow.sidebarVisible = true
                }
                ChromeButton {
                    objectName: "topSearchButton"
                    visible: LibraryWindow.topBarLeading === "showButtons"
                    symbol: "magnifyingglass"
                    help: "Search (Ctrl+K)"
                    onClicked: LibraryWindow.openSearch()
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
        onActivated: LibraryWindow.goHome()
    }
    Shortcut {
        sequence: "Ctrl+K"
        context: Qt.WindowShortcut
        onActivated: LibraryWindow.openSearch()
    }
    // The keys the tray menu shows beside its items.
    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.WindowShortcut
        onActivated: LibraryWindow.showSettings()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.WindowShortcut
        onActivated: LibraryWindow.quit()
    }
    Shortcut {
        sequence: "Ctrl+["
        context: Qt.WindowShortcut
        enabled: LibraryWindow.canGoBack
        onActivated: LibraryWindow.goBack()
    }
    Shortcut {
        sequence: "Ctrl+]"
        context: Qt.WindowShortcut
        enabled: LibraryWindow.canGoForward
        onActivated: LibraryWindow.goForward()
    }

    Popup {
        id: runSheet
        objectName: "runDetailSheet"
        parent: Overlay.overlay
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        visible: RunDetails.openRun !== ""
        onClosed: if (RunDetails.openRun !== "") RunDetails.close()
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.max(0, Math.round((parent.height - height) / 3)) : 0
        background: Rectangle {
            radius: 12
            color: Theme.paper
            PressGuard {}
        }
        contentItem: Loader {
            active: RunDetails.openRun !== ""
            sourceComponent: ActionRunDetail {
                runID: RunDetails.openRun
                onClosed: RunDetails.close()
            }
        }
    }
}
