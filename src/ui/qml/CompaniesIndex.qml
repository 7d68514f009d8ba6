import QtQuick
import Pelko

// Every company the memory derives from e-mail domains.
KitPage {
    id: page
    objectName: "companiesIndex"
    CompaniesIndexModel { id: index }

    KitTitle {
        text: "Companies"
        subtitle: "Grouped from the email domains of the people you meet. Personal addresses stay out."
        bottomPadding: 18
    }
    Text {
        visible: index.rows.length === 0
        width: parent.width
        wrapMode: Text.Wrap
        text: "Companies show up here once a meeting has attendees with work emails, or a person's page has one."
        font.pixelSize: 13
        color: Theme.inkDim
    }
    Repeater {
        model: index.rows
        KitRow {
            objectName: "company-" + modelData.domain
            width: parent.width
            title: modelData.name
            subtitle: modelData.subtitle
            onClicked: PageActions.openCompany(modelData.domain)
            leading: KitAvatar { name: modelData.name; size: 30; company: true }
            trailing: Text { text: modelData.domain; font.pixelSize: 12; color: Theme.inkFaint }
        }
    }
}
