#pragma once
#include <QFont>
#include <QObject>

// The pill's four fonts, for QML as the "PillFont" singleton of "Pelko":
// row titles (label), body text, captions and row symbols (glyph). Sizes are
// in pixels (points of the views).
class PillFont : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QFont label READ label CONSTANT)
    Q_PROPERTY(QFont body READ body CONSTANT)
    Q_PROPERTY(QFont caption READ caption CONSTANT)
    Q_PROPERTY(QFont glyph READ glyph CONSTANT)
public:
    static PillFont &shared();
    static QFont label();    // 13, medium
    static QFont body();     // 13
    static QFont caption();  // 11
    static QFont glyph();    // 12.5, medium

private:
    PillFont() = default;
};
