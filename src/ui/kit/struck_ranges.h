#pragma once
#include <QObject>
#include <QVariantList>

class QQuickTextDocument;

// Strike-through in a rich text (markdown's ~~words~~, <s>) is not left for
// Qt Quick to draw: its software renderer leaves stray lines over other words
// when such a text is laid out again. StruckText.qml takes it off the shown
// document here and draws the lines over the ranges itself.
class StruckRanges : public QObject
{
    Q_OBJECT
public:
    static StruckRanges &shared();

    // Clears the strike-through of every run of the document and returns the
    // runs' ranges as [start, end, start, end, …] in document positions,
    // neighbouring runs joined. Empty when nothing was struck.
    Q_INVOKABLE QVariantList take(QQuickTextDocument *document) const;
};
