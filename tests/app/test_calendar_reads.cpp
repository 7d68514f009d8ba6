// The calendars are read, and their events worked out, on a worker: through
// tomorrow a big calendar holds thousands of events. A scan of the sources
// walks every function of the assistants, the views and the app (the code
// they hand a pool left out) for a call that reads the calendars or expands
// their events, so that a place added later is walked too.
#include "allow_table.h"
#include "write_calls.h"

#include <QRegularExpression>
#include <QtTest>

class CalendarReadsTest : public QObject
{
    Q_OBJECT
private slots:
    void noCalendarReadWhereItRuns()
    {
        // The reads: the meeting prep's source, the reader's occurrences,
        // the events a calendar source lists, and the helpers built on them.
        static const QRegularExpression read(QStringLiteral(
            R"((\bsource\s*\(\s*\w+\s*,|\boccurrences\s*\(|->events\s*\(|\bPrepEvent::agenda\s*\(|\bHomeCalendar::days\s*\(|\bCalendarExport::(context|freeTimes)\s*\())"));
        // Known, and why each is fine where it runs.
        const QHash<QString, QString> known = {
            // The work a worker is handed: it runs nowhere else.
            {"ui/today/calendar_card_model.cpp HomeCalendar::days", "the card's worker"},
            // Hands the reader in; the read runs where the source is called.
            {"app/application.cpp installBackends", "the backend handed in"},
        };
        QList<SourceFiles::Found> found;
        int walked = 0;
        for (const WriteCalls::Function &function : WriteCalls::functionsUnder({"assistants", "ui", "app"})) {
            ++walked;
            const auto match = read.match(function.body);
            if (!match.hasMatch())
                continue;
            const QString place = function.file + ' ' + function.name;
            found.append({place, place + ": " + match.captured(1)});
        }
        QVERIFY(walked > 100);
        const QString mismatch =
            SourceFiles::tableMismatch(found, known, QStringLiteral("places that read the calendars where they run:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // The reads made through another name: a function of any floor that
    // reads the calendars where it runs, however many helpers down, is a
    // reader too, and each call of it from the assistants, the views and
    // the app says why it is fine where it runs.
    void noCalendarReadThroughAHelperWhereItRuns()
    {
        static const QRegularExpression read(QStringLiteral(
            R"((\bsource\s*\(\s*\w+\s*,|\boccurrences\s*\(|->events\s*\())"));
        // "file caller: helper", and why each is fine where it runs. A
        // caller listed is no helper of the reads to its own callers.
        const QHash<QString, QString> known = {
            // Hands the reader in; the read runs where the source is called.
            {"app/application.cpp launch: installBackends", "the backend handed in"},
            // A click on "Add to Calendar": the events of the new event's own
            // hour, from the calendars as last read (the app's calendars are
            // read in the background), to tell one already there.
            {"ui/actions/action_sheets.cpp CalendarSheetModel::add: CalendarExport::add", "a click, by the user"},
            {"ui/actions/review_action.cpp ReviewAction::perform: CalendarExport::add", "a click, by the user"},
        };
        const auto judged = [&known](const WriteCalls::Function &f) {
            const QString place = f.file + QLatin1Char(' ') + f.name + QStringLiteral(": ");
            return std::any_of(known.keyBegin(), known.keyEnd(), [&](const QString &key) { return key.startsWith(place); });
        };
        const auto found = WriteCalls::callsOfWrappers(read, {"assistants", "ui", "app"}, judged);
        QList<SourceFiles::Found> places;
        for (const WriteCalls::WrapperCall &call : found)
            places.append({call.place, call.place + "\n    (" + call.chain + ')'});
        const QString mismatch =
            SourceFiles::tableMismatch(places, known, QStringLiteral("calendars read through a helper where it runs:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_GUILESS_MAIN(CalendarReadsTest)
#include "test_calendar_reads.moc"
