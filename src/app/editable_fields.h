#pragma once
#include <QByteArray>
#include <QRect>
#include <QString>
#include <QList>

// The text a user can type into in the app's shown windows: every visible,
// enabled text field or area that is not read-only, with the object names
// of the items it lies in. The typing audit walks them (`--fields` to a
// running app started with PELKO_TEST_HOOKS=1), so a field added to a view
// is walked too.
namespace EditableFields {

struct Field
{
    QString path;          // object names from the window down, "/" between ("noteColumn/titleField")
    QRect rect;            // on screen
    QString text;
    bool showsPlaceholder; // holds its own placeholder as text
    bool commitsOnLeave;   // a CommitOnLeave is declared in it (or in its spin box)
    bool spinBox;          // the text of an editable spin box
};
QList<Field> shown();
// The answer sent back to a second start: one line per field, "path", a tab,
// "x y width height", a tab, its marks ("placeholder-as-text", "commits",
// "spin", joined by commas) or "-", a tab and the text (line breaks as
// spaces); then "end".
QByteArray answer();

} // namespace EditableFields
