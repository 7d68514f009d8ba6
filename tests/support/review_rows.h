#pragma once
// The rows of a review of an answer's action as short texts to compare.
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace TestSupport {

// Each row as "label=value · detail" with "!" for a warning; a note or text
// block as "<kind>:<text>".
inline QStringList reviewRows(const QVariantList &fields)
{
    QStringList out;
    for (const QVariant &v : fields) {
        const QVariantMap f = v.toMap();
        if (f.value("kind") != "field") {
            out << f.value("kind").toString() + ":" + f.value("value").toString();
            continue;
        }
        QString row = f.value("label").toString() + "=" + f.value("value").toString();
        if (f.value("hasDetail").toBool())
            row += " · " + f.value("detail").toString();
        if (f.value("warning").toBool())
            row += "!";
        out << row;
    }
    return out;
}

} // namespace TestSupport
