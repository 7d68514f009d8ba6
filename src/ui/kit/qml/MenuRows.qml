import QtQuick
import QtQuick.Controls

// The rows of a menu made from a model, declared inside the menu: each row
// is put in the menu's list at its place (after the `first` items declared
// above it) and taken out with its model row. A Repeater must not make a
// menu's rows: the menu's list moves the rows it has laid out into a list of
// its own, so a row made later (a model that grows or changes, a row built
// out of turn while the page is made in steps) cannot be placed beside them
// and ends up last, with a warning.
Instantiator {
    id: rows
    // The menu the rows go into.
    required property Menu into
    // How many items of the menu stand above the rows.
    property int first: 0
    onObjectAdded: (index, object) => rows.into.insertItem(rows.first + index, object)
    onObjectRemoved: (index, object) => rows.into.removeItem(object)
}
