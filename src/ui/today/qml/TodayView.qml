import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The Today page: coming meetings, what needs the user, recent action runs,
// captures by day, the newest idea, and an ask bar over the whole library.
Rectangle {
    id: page
    objectName: "todayView"
    property bool scrolls: true
    color: Theme.paper

    TodayModel { id: today }

    readonly property real columnWidth: Math.min(708, page.width - 48)
    readonly property real columnX: (page.width - columnWidth) / 2

    // The captures by day are the list's rows, each kept by its capture: only
    // the rows on screen are built, each whole in the frame it comes on
    // screen (a row loaded over several frames is dropped half-made when the
    // list moves on), and a change redraws its row alone. What comes before
    // them is the list's header, what comes after its footer.
    RowList {
        id: list
        objectName: "todayList"
        anchors.fill: parent
        anchors.bottomMargin: page.scrolls ? dock.height : 0
        interactive: page.scrolls
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar { objectName: "pageScrollBar"; policy: page.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        // While the page is at its top it stays there as the calendar and
        // what else comes above the rows fill in.
        keepsTop: true
        rows: today.dayRows
        // A row is made in a turn of the list's own (MadeInTurn): a drag of
        // the scroll bar across the days, a "Show older notes" or the
        // calendar above growing brings a screenful of rows at once.
        delegate: Item {
            Component.onCompleted: ListView.view.settle(this)
            id: rowLoader
            required property string key
            required property var row
            width: list.width
            height: holder.rowHeight
            MadeInTurn {
                id: holder
                key: rowLoader.key
                x: page.columnX
                width: page.columnWidth
                kind: rowLoader.row.kind
                standIn: rowLoader.row.kind === "day" ? 40 : 64
                sourceComponent: rowLoader.row.kind === "day" ? dayTitle : captureRow
            }
            Component {
                id: dayTitle
                HomePageSection { width: page.columnWidth; title: rowLoader.row.title }
            }
            Component {
                id: captureRow
                HomeCaptureRow {
                    width: page.columnWidth
                    capture: rowLoader.row.capture
                    engines: today.handoffEngines
                    onOpen: PageActions.openCapture(rowLoader.row.capture.id)
                    onHandOff: (engineID) => today.handOff(engineID, rowLoader.row.capture.id)
                    onShowInFolder: today.showInFolder(rowLoader.row.capture.id)
                    onTrash: today.trash(rowLoader.row.capture.id)
                }
            }
        }
        header: Item {
            width: list.width
            height: topPart.height + 8
            // The calendar, what needs the user and the day's runs are made a
            // piece per frame once the page shows.
            AsyncLoader {
                id: topPart
                y: 8
                x: page.columnX
                width: page.columnWidth
                sourceComponent: Column {
                    id: column
                    spacing: 0

                    CalendarCard { width: column.width }

                    Item {
                        visible: today.showsHowItWorks
                        width: column.width
                        height: visible ? how.implicitHeight + 26 : 0
                        HowItWorks { id: how; y: 26; width: parent.width }
                    }

                    HomePageSection {
                        visible: today.needsYou.count > 0
                        width: column.width
                        title: "Needs you"
                        link: "All promises"
                        onLinkClicked: PageActions.openPromises()
                        Repeater {
                            // Kept by promise: a tick or an edit of promises.md
                            // redraws the rows it touched.
                            model: today.needsYou
                            HomeRowFrame {
                                id: need
                                required property string key
                                required property var row
                                objectName: "needs-" + key
                                width: column.width
                                MouseArea {
                                    activeFocusOnTab: true
                                    width: need.width
                                    height: needLine.implicitHeight
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: today.openPromise(need.row.id)
                                }
                                RowLayout {
                                    id: needLine
                                    width: need.width
                                    spacing: 12
                                    Item {
                                        implicitWidth: 16
                                        implicitHeight: 16
                                        Rectangle {
                                            anchors.fill: parent
                                            radius: 8
                                            color: "transparent"
                                            border.width: 1.5
                                            border.color: PageKit.ink4
                                        }
                                        MouseArea { activeFocusOnTab: true; id: doneArea; objectName: "done"; anchors.fill: parent; hoverEnabled: true; onClicked: today.tickPromise(need.row.id) }
                                        ToolTipText { shown: doneArea.containsMouse; text: "Mark as done" }
                                    }
                                    Column {
                                        Layout.fillWidth: true
                                        spacing: 1
                                        Text { objectName: "needText"; width: parent.width; text: need.row.text; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.Medium; color: Theme.ink; elide: Text.ElideRight }
                                        Text {
                                            visible: need.row.detail !== ""
                                            width: parent.width
                                            text: need.row.detail
                                            textFormat: Text.PlainText
                                            font.pixelSize: 12
                                            color: Theme.inkDim
                                            elide: Text.ElideRight
                                        }
                                    }
                                    HomeTag { visible: need.row.tagText !== ""; text: need.row.tagText; tone: need.row.tagTone }
                                }
                            }
                        }
                    }

                    HomePageSection {
                        visible: today.activity.length > 0
                        width: column.width
                        title: "Activity"
                        Repeater {
                            model: today.activity
                            HomeRowFrame {
                                id: run
                                required property var modelData
                                objectName: "run-" + modelData.id
                                width: column.width
                                MouseArea {
                                    activeFocusOnTab: true
                                    width: run.width
                                    height: runLine.implicitHeight
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: today.openRun(run.modelData.id)
                                }
                                RowLayout {
                                    id: runLine
                                    width: run.width
                                    spacing: 12
                                    Item {
                                        implicitWidth: 30; implicitHeight: 30
                                        Spinner { anchors.centerIn: parent; visible: run.modelData.active; running: visible; width: 16; height: 16 }
                                        Symbol { anchors.centerIn: parent; visible: !run.modelData.active; name: run.modelData.symbol; size: 13; color: run.modelData.tint }
                                    }
                                    Column {
                                        spacing: 1
                                        Text { text: run.modelData.title; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.Medium; color: Theme.ink }
                                        Text { text: run.modelData.app; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.inkDim }
                                    }
                                    HomeTag { visible: run.modelData.check; text: "Check " + run.modelData.app; tone: 2 }
                                    Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                                    HomeButton { visible: run.modelData.stop; text: "Stop"; kind: 1; small: true; onClicked: today.stopRun(run.modelData.id) }
                                    HomeButton {
                                        visible: run.modelData.open
                                        opacity: run.hover ? 1 : 0
                                        enabled: run.hover
                                        text: "Open"; kind: 1; small: true
                                        onClicked: today.openRunResult(run.modelData.id)
                                    }
                                    Text { textFormat: Text.PlainText; text: run.modelData.time; font.pixelSize: 12; font.family: "monospace"; color: Theme.inkFaint }
                                }
                            }
                        }
                    }
                }
            }
        }
        footer: Item {
            width: list.width
            height: tail.implicitHeight + 32
            Column {
                id: tail
                width: page.columnWidth
                x: page.columnX
                spacing: 0

                Item {
                    visible: today.hasOlder
                    width: tail.width
                    height: visible ? older.height + 14 : 0
                    // It goes once every capture is listed: the keyboard goes on
                    // to the first older note it brings.
                    HomeButton {
                        id: older; objectName: "showOlder"; y: 14; text: "Show older notes"; kind: 1; small: true
                        MoreRows { view: list; onMore: today.showMore() }
                    }
                }

                HomePageSection {
                    visible: today.idea.hook !== undefined
                    width: tail.width
                    title: "Ideas"
                    link: "All ideas"
                    onLinkClicked: PageActions.openIdeas()
                    HomeRowFrame {
                        id: ideaRow
                        objectName: "ideaRow"
                        width: tail.width
                        RowLayout {
                            width: ideaRow.width
                            spacing: 12
                            HomeRowIcon { symbol: "lightbulb" }
                            Column {
                                Layout.fillWidth: true
                                spacing: 1
                                Text { width: parent.width; text: today.idea.hook || ""; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.Medium; color: Theme.ink; elide: Text.ElideRight }
                                Text { visible: (today.idea.angle || "") !== ""; width: parent.width; text: today.idea.angle || ""; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.inkDim; elide: Text.ElideRight }
                            }
                            Text { textFormat: Text.PlainText; visible: (today.idea.day || "") !== ""; text: today.idea.day || ""; font.pixelSize: 12; color: Theme.inkFaint }
                        }
                        MouseArea { activeFocusOnTab: true; anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: PageActions.openIdeas() }
                    }
                }
            }
        }
    }

    // The ask bar over the whole library, docked at the bottom.
    Item {
        id: dock
        visible: page.scrolls
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visible ? askDock.implicitHeight + 18 : 0
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                GradientStop { position: 0.45; color: Theme.paper }
            }
        }
        AskDock {
            id: askDock
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 24
            anchors.rightMargin: 24
        }
    }
}
