// The calendars are read, and their events worked out, on a worker: through
// tomorrow a big calendar holds thousands of events. A scan of the sources
// walks every function of the assistants, the views and the app (the code
// they hand a pool left out) for a call that reads the calendars or expands
// their events, so that a place added later is walked too.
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
            // When the user asks: the free times of the next five work days,
            // from the calendars as last read (not re-read here).
            {"ui/core/ask_service.cpp AskService::standardInput", "an ask, by the user"},
        };
        QStringList found;
        QStringList seen;
        int walked = 0;
        for (const WriteCalls::Function &function : WriteCalls::functionsUnder({"assistants", "ui", "app"})) {
            ++walked;
            const auto match = read.match(function.body);
            if (!match.hasMatch())
                continue;
            const QString place = function.file + ' ' + function.name;
            if (known.contains(place)) {
                seen << place;
            } else {
                found << place + ": " + match.captured(1);
                qInfo("%s", qPrintable(found.last()));
            }
        }
        QVERIFY(walked > 100);
        // A place listed as known that no longer reads drops off the list.
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            QVERIFY2(seen.contains(it.key()), qPrintable(it.key()));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 places read the calendars where they run").arg(found.size())));
    }
};

QTEST_GUILESS_MAIN(CalendarReadsTest)
#include "test_calendar_reads.moc"
