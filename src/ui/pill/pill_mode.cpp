/*
 * Builds the modes the pill can show and spells a mode out as text. The factories start from of(),
 * directly or through another factory, and fill only the fields their kind uses; the rest keep
 * their defaults, so unused fields never make two modes of one kind differ. description() joins
 * the kind's name with labelled values written by the helpers at the top. Most layout keys are cut
 * from that text, so a change of its format can change when the pill replaces its content.
 */
#include "ui/pill/pill_mode.h"

namespace {

// Quotes and escapes a value, so that text holding a quote and a comma cannot pass for two fields.
QString quoted(const QString &text)
{
    QString escaped = text;
    // Backslashes go first: a"b becomes a\"b, while the other order would double the backslash
    // just added for the quote.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Writes the instant in UTC: QDateTime compares by instant, so one moment held in two time zones
// is equal and must give the same text. An invalid date becomes nil.
QString date(const QDateTime &when)
{
    return when.isValid() ? when.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("nil");
}

// nil stands without quotes, so a missing value differs from the text "nil", which is written with
// them.
QString optional(const std::optional<QString> &text)
{
    return text ? quoted(*text) : QStringLiteral("nil");
}

QString fields(const QStringList &labelled)
{
    return QLatin1Char('(') + labelled.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString describeAnswer(const AskAnswer &a)
{
    QStringList sources;
    // A source reads title, kind number and id, joined by colons; the number is the enum's integer
    // value and follows any renumbering of that enum.
    for (const AskSource &s : a.sources)
        sources << quoted(s.title) + QLatin1Char(':') + QString::number(int(s.item.kind)) + QLatin1Char(':')
                       + quoted(s.item.id);
    return QStringLiteral("AskAnswer") + fields({"question: " + quoted(a.question), "text: " + quoted(a.text),
                                                 "sources: [" + sources.join(QStringLiteral(", ")) + ']',
                                                 "thread: " + quoted(a.thread), "action: " + optional(a.action)});
}

QString describeOffer(const MeetingOffer &offer)
{
    const PrepEvent &e = offer.event;
    QStringList attendees;
    for (const auto &a : e.attendees)
        attendees << quoted(a.name) + QLatin1Char('<') + a.email + QLatin1Char('>');
    const QString event = QStringLiteral("PrepEvent")
                          + fields({"id: " + quoted(e.id), "title: " + quoted(e.title), "start: " + date(e.start),
                                    "end: " + date(e.end), "attendees: [" + attendees.join(", ") + ']',
                                    "notes: " + quoted(e.notes),
                                    "link: " + (e.link ? quoted(e.link->toString()) : QStringLiteral("nil"))});
    return QStringLiteral("MeetingOffer") + fields({"event: " + event, "briefID: " + optional(offer.briefID)});
}

} // namespace


PillMode PillMode::of(Kind kind)
{
    PillMode m;
    m.kind = kind;
    return m;
}
PillMode PillMode::choose(const QString &captureID)
{
    PillMode m = of(Kind::choose);
    m.captureID = captureID;
    return m;
}

PillMode PillMode::working(const QString &engineID, const QString &captureID)
{
    PillMode m = of(Kind::working);
    m.engineID = engineID;
    m.captureID = captureID;
    return m;
}

PillMode PillMode::done(const QString &engineID, const QString &captureID)
{
    // The payload is the same as for working, so only the kind is swapped.
    PillMode m = working(engineID, captureID);
    m.kind = Kind::done;
    return m;
}

PillMode PillMode::message(const QString &text, bool isError)
{
    PillMode m = of(Kind::message);
    m.text = text;
    m.isError = isError;
    return m;
}

PillMode PillMode::offerCapture(const QString &app)
{
    PillMode m = of(Kind::offerCapture);
    m.text = app;
    return m;
}

PillMode PillMode::asking(const QString &question)
{
    PillMode m = of(Kind::asking);
    m.text = question;
    return m;
}

PillMode PillMode::answerMode(const AskAnswer &answer)
{
    PillMode m = of(Kind::answer);
    m.answer = answer;
    return m;
}

PillMode PillMode::prepMode(const QString &captureID, const QString &title, const QDateTime &start)
{
    PillMode m = of(Kind::prep);
    m.captureID = captureID;
    m.text = title;
    m.start = start;
    return m;
}

PillMode PillMode::meetingMode(const MeetingOffer &offer)
{
    PillMode m = of(Kind::meeting);
    m.meeting = offer;
    return m;
}

PillMode PillMode::ideasMode(const QList<DailyIdea> &ideas)
{
    PillMode m = of(Kind::ideas);
    m.ideas = ideas;
    return m;
}

PillMode PillMode::promisesMode(const QStringList &ids)
{
    PillMode m = of(Kind::promises);
    m.promiseIDs = ids;
    return m;
}

PillMode PillMode::action(const QString &runID)
{
    PillMode m = of(Kind::action);
    m.runID = runID;
    return m;
}


// These names go into description() and from there into layout keys. The switch has no default, so
// a compiler can point out a kind added without a name; a value outside the enum gives an empty
// string.
QString PillMode::kindName(Kind kind)
{
    switch (kind) {
    case Kind::choose: return QStringLiteral("choose");
    case Kind::working: return QStringLiteral("working");
    case Kind::done: return QStringLiteral("done");
    case Kind::message: return QStringLiteral("message");
    case Kind::offerCapture: return QStringLiteral("offerCapture");
    case Kind::asking: return QStringLiteral("asking");
    case Kind::answer: return QStringLiteral("answer");
    case Kind::prep: return QStringLiteral("prep");
    case Kind::meeting: return QStringLiteral("meeting");
    case Kind::ideas: return QStringLiteral("ideas");
    case Kind::promises: return QStringLiteral("promises");
    case Kind::action: return QStringLiteral("action");
    case Kind::idle: return QStringLiteral("idle");
    case Kind::recording: return QStringLiteral("recording");
    case Kind::home: return QStringLiteral("home");
    case Kind::callEnded: return QStringLiteral("callEnded");
    case Kind::ask: return QStringLiteral("ask");
    }
    return {};
}

// The limit acts only on the lists of ideas and promises. The other kinds write their payload
// whole, however long, and a caller that needs a fixed length cuts the result itself.
QString PillMode::description(qsizetype atMost) const
{
    // Whether a list's items taken so far make the text long enough.
    const auto enough = [atMost](const QStringList &items) {
        if (atMost < 0)
            return false;
        qsizetype length = 0;
        // The 2 is the comma and space between items. It is also counted after the last item,
        // where none is written, but the name and brackets around the list make up for it.
        for (const QString &item : items)
            length += item.size() + 2;
        return length > atMost;
    };
    using K = PillMode::Kind;
    const PillMode &m = *this;
    const QString name = kindName(m.kind);
    switch (m.kind) {
    case K::choose: return name + fields({"captureID: " + quoted(m.captureID)});
    case K::working:
    case K::done: return name + fields({"engineID: " + quoted(m.engineID), "captureID: " + quoted(m.captureID)});
    case K::message:
        return name + fields({"text: " + quoted(m.text), QStringLiteral("isError: ") + (m.isError ? "true" : "false")});
    case K::offerCapture: return name + fields({"app: " + quoted(m.text)});
    case K::asking: return name + fields({"question: " + quoted(m.text)});
    case K::answer: return name + fields({describeAnswer(m.answer)});
    case K::prep:
        return name + fields({"captureID: " + quoted(m.captureID), "title: " + quoted(m.text), "start: " + date(m.start)});
    case K::meeting: return name + fields({m.meeting ? describeOffer(*m.meeting) : QStringLiteral("nil")});
    case K::ideas: {
        QStringList ideas;
        for (const DailyIdea &i : m.ideas) {
            // Tested before an item is added, so the last item is written whole and the text can
            // run past the limit.
            if (enough(ideas))
                break;
            ideas << QStringLiteral("DailyIdea")
                         + fields({"hook: " + quoted(i.hook), "angle: " + quoted(i.angle), "capture: " + quoted(i.capture)});
        }
        return name + "([" + ideas.join(", ") + "])";
    }
    case K::promises: {
        QStringList ids;
        // With atMost 120 and plain ids of 36 characters, an item counts 36 + 2 quotes + 2 = 40.
        // Three items make 120, which is not above the limit, so a fourth is added; at 160 the
        // loop stops.
        for (const QString &id : m.promiseIDs) {
            if (enough(ids))
                break;
            ids << quoted(id);
        }
        return name + "([" + ids.join(", ") + "])";
    }
    case K::action: return name + fields({"runID: " + quoted(m.runID)});
    case K::idle:
    case K::recording:
    case K::home:
    case K::callEnded:
    case K::ask: return name;
    }
    return name;
}
