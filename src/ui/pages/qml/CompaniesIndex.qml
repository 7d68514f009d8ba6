import QtQuick
import Pelko

// Every company the memory derives from e-mail domains. Only the rows on
// screen are built, each kept by its domain.
KitListPage {
    id: page
    objectName: "companiesIndex"
    CompaniesIndexModel { id: index }

    rows: index.rows
    above: Column {
        KitTitle {
            text: "Companies"
            subtitle: "Grouped from the email domains of the people you meet. Personal addresses stay out."
            bottomPadding: 18
        }
        Text {
            visible: index.rows.ready && index.rows.count === 0
            width: parent.width
            wrapMode: Text.Wrap
            text: "Companies show up here once a meeting has attendees with work emails, or a person's page has one."
            font.pixelSize: 13
            color: Theme.inkDim
        }
    }
    delegate: Item {
        Component.onCompleted: ListView.view.settle(this)
        id: entry
        required property var row
        width: ListView.view.width
        height: holder.rowHeight
        // Made in a turn of the list's own: a page moved far makes a screenful.
        MadeInTurn {
            id: holder
            standIn: 52
            sourceComponent: KitRow {
                id: company
                objectName: "company-" + entry.row.domain
                x: page.columnX
                width: page.columnWidth
                title: entry.row.name
                subtitle: entry.row.subtitle
                onClicked: PageActions.openCompany(entry.row.domain)
                leading: KitAvatar { name: entry.row.name; size: 30; company: true }
                trailing: Text { textFormat: Text.PlainText; text: entry.row.domain; font.pixelSize: 12; color: Theme.inkFaint }
            }
        }
    }
}
