import QtQuick
import QtQuick.Controls

// A menu over the item it is declared in, made the first time it opens: a
// long list of rows, each with its menus, is built much faster without them.
// Takes no room in rows and layouts.
Item {
    id: lazy
    // The menu to make: a Menu declared inside.
    default property Component menu
    // The menu once made.
    property Menu made: null
    visible: false
    width: 0
    height: 0

    function popup() {
        if (!made)
            made = menu.createObject(lazy.parent, {parent: lazy.parent})
        made.popup()
    }
}
