import QtQuick
import Pelko

// A company's page, derived from e-mail domains: name and domain, counts,
// its people as chips, the ask box, the open loops of its people and its
// meetings. A domain the memory does not know shows an empty companyModel.
KitListPage {
    id: page
    objectName: "companyPage"
    property string domain
    CompanyPageModel { id: companyModel; domain: page.domain }
    readonly property alias model: companyModel

    rows: companyModel.rows
    above: Column {
        Item {
            width: parent.width
            height: 46 + 18
            KitAvatar { id: avatar; y: 14; name: companyModel.name; size: 46; company: true }
            Text {
                objectName: "companyName"
                anchors.left: avatar.right
                anchors.leftMargin: 14
                anchors.verticalCenter: avatar.verticalCenter
                text: companyModel.name
                font.pixelSize: 30
                font.weight: Font.Medium
                font.family: "serif"
                color: Theme.ink
                textFormat: Text.PlainText
            }
        }
        Column {
            spacing: 6
            topPadding: 12
            bottomPadding: 18
            MemoryMetaLine { symbol: "globe"; text: companyModel.companyDomain }
            MemoryMetaLine { objectName: "companyMeta"; symbol: "calendar"; text: companyModel.metaLine }
        }
        Flow {
            visible: companyModel.people.count > 0
            width: parent.width
            spacing: 8
            bottomPadding: 18
            Repeater {
                id: chips
                model: companyModel.people
                Rectangle {
                    id: chip
                    required property var row
                    objectName: "personChip"
                    activeFocusOnTab: true
                    width: chipRow.implicitWidth + 15
                    height: 30
                    radius: 15
                    color: chipHover.hovered ? Qt.rgba(0, 0, 0, 0.045) : "transparent"
                    border.width: 1
                    border.color: Theme.inkLine
                    Row {
                        id: chipRow
                        x: 4
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 7
                        KitAvatar { name: chip.row.name; size: 22 }
                        Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: chip.row.name; font.pixelSize: 13; color: Theme.ink }
                    }
                    HoverHandler { id: chipHover }
                    TapHandler { onTapped: PageActions.openPerson(chip.row.slug) }
                    ToolTipText { text: "Open " + chip.row.name; shown: chipHover.hovered }
                }
            }
            // A big company's people come a page at a time; the keyboard goes
            // on to the first person a page brings (the button moves after
            // them, or goes with the last page).
            HomeButton {
                objectName: "morePeople"
                visible: text !== ""
                height: 30
                text: companyModel.morePeople
                kind: 1
                small: true
                MoreRows { view: chips; onMore: companyModel.showMorePeople() }
            }
        }
        ScopedAsk { width: parent.width; scope: companyModel.scope; place: "company"; scrolls: page.scrolls; chips: companyModel.chips }
    }
    // The open loops and the meetings: one row each.
    delegate: MemoryPageRow { columnX: page.columnX; columnWidth: page.columnWidth }
}
