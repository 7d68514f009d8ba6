#pragma once
#include <QColor>
#include <QLocale>
#include <QObject>
#include <QString>

// The design rules of the memory pages and of the small pieces several pages
// share, kept apart from QML so they can be tested without a window. QML
// reaches them through the "PageKit" singleton.
namespace PeopleKit {

QColor fill();       // black at 0.045
QColor fillHover();  // black at 0.08
QColor ink4();       // the ring of an unticked toggle

struct Tint
{
    QColor background;
    QColor ink;
};
// A name's avatar tint: the sum of the scalar values of the lower-cased name
// (not trimmed), modulo the five tints.
Tint tint(const QString &name);
// The avatar's letter: the name trimmed of spaces and tabs, its first
// character upper-cased; "?" when nothing is left.
QString letter(const QString &name);

enum class PillKind { quiet, outline, black };
QColor pillBackground(PillKind kind, bool pressed);

enum class TagTone { plain, ok, warn };
QColor tagInk(TagTone tone);
QColor tagFill(TagTone tone);

} // namespace PeopleKit

// Pieces shared by pages of several areas.
namespace PagePieces {
// The neutral avatar's initials: the first character of each of the first two
// words (split at spaces only), upper-cased; "?" for none.
QString initials(const QString &name);
// A "yyyy-MM-dd" day as the abbreviated month and the day ("Mar 4"); any other
// text unchanged.
QString shortDate(const QString &day, const QLocale &locale = QLocale());
} // namespace PagePieces

class PageKitQml : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor fill READ fill CONSTANT)
    Q_PROPERTY(QColor fillHover READ fillHover CONSTANT)
    Q_PROPERTY(QColor ink4 READ ink4 CONSTANT)
public:
    static PageKitQml &shared();
    static QColor fill() { return PeopleKit::fill(); }
    static QColor fillHover() { return PeopleKit::fillHover(); }
    static QColor ink4() { return PeopleKit::ink4(); }

    Q_INVOKABLE QColor tintBackground(const QString &name) const { return PeopleKit::tint(name).background; }
    Q_INVOKABLE QColor tintInk(const QString &name) const { return PeopleKit::tint(name).ink; }
    Q_INVOKABLE QString letter(const QString &name) const { return PeopleKit::letter(name); }
    Q_INVOKABLE QColor pillBackground(int kind, bool pressed) const
    {
        return PeopleKit::pillBackground(PeopleKit::PillKind(kind), pressed);
    }
    Q_INVOKABLE QColor tagInk(int tone) const { return PeopleKit::tagInk(PeopleKit::TagTone(tone)); }
    Q_INVOKABLE QColor tagFill(int tone) const { return PeopleKit::tagFill(PeopleKit::TagTone(tone)); }
    Q_INVOKABLE QString initials(const QString &name) const { return PagePieces::initials(name); }
    Q_INVOKABLE QString shortDate(const QString &day) const { return PagePieces::shortDate(day); }

private:
    PageKitQml() = default;
};

// The coloured initial of a project (sidebar, project and Today pages).
namespace ProjectDot {
QString initial(const QString &name);  // upper-cased first character, "?" when empty
QColor color(int index);               // one of six, by position
} // namespace ProjectDot
