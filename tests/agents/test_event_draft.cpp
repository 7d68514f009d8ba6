// Reading event lines out of model output, and what the forms show of an
// event: addresses, first names, the "when" line and the invitation.
#include "agents/event_draft.h"

#include <QtTest>

#include <ctime>

namespace {

// Reads the zone in force when it is called, so initTestCase() has to set TZ before the first use;
// the parser's local times are then compared in that same zone.
QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

// The start is fixed at 7 May 2024, a Tuesday, at 14:00, because texts() expects that weekday and
// hour spelled out. Only the people and the length vary.
EventDraft draft(const QStringList &with, int minutes = 30)
{
    return EventDraft{QStringLiteral("Sync"), local(2024, 5, 7, 14, 0), minutes, with};
}

} // namespace

class EventDraftTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before the data functions and tests, which build local times and compare US English
    // texts such as "2:00 PM". Without the fixed zone and locale the results would follow the
    // machine's settings.
    void initTestCase()
    {
        qputenv("TZ", "America/Los_Angeles");
        // The C library may keep the zone it read earlier; this makes it read the new TZ.
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The columns after "found" are what parse() compares, and they count only in rows where an
    // event is expected.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QStringList>("with");

        const QDateTime at1530 = local(2025, 3, 4, 15, 30);
        // No length line here, so the expected 30 minutes is the default.
        QTest::newRow("plain lines") << "**Event:** Q3 planning\n**When:** 2025-03-04 15:30" << true << "Q3 planning"
                                     << at1530 << 30 << QStringList();
        QTest::newRow("any case, list markers, no bold")
            << "Notes first.\n- EVENT: Q3 planning\n* when: 2025-03-04 15:30\n\u2022 Length: 45 min" << true
            << "Q3 planning" << at1530 << 45 << QStringList();
        // Bold marks inside the title and the stray " -*" at its end are dropped, and a "T" may
        // stand between date and time.
        QTest::newRow("bold value, trailing markers") << "**Event:** **Q3** planning -*\n**When:** 2025-03-04T15:30"
                                                      << true << "Q3 planning" << at1530 << 30 << QStringList();
        // Only the first colon separates key from value, so the title keeps its own. The weekday
        // before the date and the seconds and zone after it don't disturb the reading.
        QTest::newRow("later colons stay in the value")
            << "Event: Review: budget\nWhen: Tue 2025-03-04 15:30:00 PST" << true << "Review: budget" << at1530 << 30
            << QStringList();
        // Each key is settled on its own: title and start come from the first block, but the only
        // length is in the second, so the result is "First" with 60 minutes.
        QTest::newRow("first key wins across blocks")
            << "Event: First\nWhen: 2025-03-04 15:30\n\nEvent: Second\nWhen: 2025-03-05 09:00\nLength: 1 hour\n"
            << true << "First" << at1530 << 60 << QStringList();
        QTest::newRow("12-hour suffix is ignored") << "Event: Early\nWhen: 2025-03-04 2:00 PM" << true << "Early"
                                                   << local(2025, 3, 4, 2, 0) << 30 << QStringList();
        // "me" and "none" are left out and spaces around a name are trimmed, while the repeated
        // "Ann" stays: five entries become three.
        QTest::newRow("with list") << "Event: Sync\nWhen: 2025-03-04 15:30\nWith: me, none, Ann, Ann , Bob <bob@x.io>"
                                   << true << "Sync" << at1530 << 30 << QStringList{"Ann", "Ann", "Bob <bob@x.io>"};
        QTest::newRow("with (none)") << "Event: Sync\nWhen: 2025-03-04 15:30\nWith: (none)" << true << "Sync" << at1530
                                     << 30 << QStringList();

        // parse() returns before it fetches the later columns of these rows, so their values are
        // only there to fill the row.
        const auto none = [](const char *name, const QString &text) {
            QTest::newRow(name) << text << false << QString() << QDateTime() << 0 << QStringList();
        };
        none("label with more words", "Event time: Sync\nWhen: 2025-03-04 15:30");
        none("numbered list marker", "1. Event: Sync\nWhen: 2025-03-04 15:30");
        none("heading marks", "## Event: Sync\nWhen: 2025-03-04 15:30");
        none("empty title", "Event:   \nWhen: 2025-03-04 15:30");
        none("no when line", "Event: Sync\nLength: 30");
        none("two spaces before the time", "Event: Sync\nWhen: 2025-03-04  15:30");
        none("date in words", "Event: Sync\nWhen: March 4 at 15:30");
        none("thirteenth month", "Event: Sync\nWhen: 2025-13-04 15:30");
    }
    // Whether an event was found is compared first; a mismatch ends the test there, so the fields
    // are read only from a draft that exists.
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        const auto parsed = EventDraft::parse(text);
        QCOMPARE(parsed.has_value(), found);
        if (!found)
            return;
        QFETCH(QString, title);
        QFETCH(QDateTime, start);
        QFETCH(int, minutes);
        QFETCH(QStringList, with);
        QCOMPARE(parsed->title, title);
        QCOMPARE(parsed->start, start);
        QCOMPARE(parsed->minutes, minutes);
        QCOMPARE(parsed->with, with);
    }

    // Each line is added to the same valid event, so only the reading of the length can change the
    // result. An empty line shows the default of 30.
    void length_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("minutes");
        QTest::newRow("none") << "" << 30;
        QTest::newRow("45 min") << "Length: 45 min" << 45;
        QTest::newRow("90") << "Length: 90" << 90;
        QTest::newRow("1.5 hours") << "Length: 1.5 hours" << 90;
        QTest::newRow("2h") << "Length: 2h" << 120;
        QTest::newRow("0.5 h") << "Length: 0.5 h" << 30;
        // A comma is no decimal point: the number is read as 1, giving 60 minutes rather than 90.
        QTest::newRow("1,5 h") << "Length: 1,5 h" << 60;
        // Without digits there is no number to read and the default of 30 applies.
        QTest::newRow("half an hour") << "Length: half an hour" << 30;
        QTest::newRow("1h 30min") << "Length: 1h 30min" << 5;
        // Lengths are held between 5 and 480 minutes. Zero is raised to 5, and 10 hours, which
        // would be 600, comes down to 480.
        QTest::newRow("0") << "Length: 0" << 5;
        QTest::newRow("10 hours") << "Length: 10 hours" << 480;
        // Too big for any built-in integer type; it must end at the upper limit, not wrap round or
        // fall back to the default.
        QTest::newRow("huge") << "Length: 99999999999999999999999 min" << 480;
    }
    void length()
    {
        QFETCH(QString, line);
        QFETCH(int, minutes);
        const auto parsed = EventDraft::parse("Event: Sync\nWhen: 2025-03-04 15:30\n" + line);
        QVERIFY(parsed);
        QCOMPARE(parsed->minutes, minutes);
    }

    // One entry can give an address, a name, or both, so the two lists may differ in length and
    // can't be matched by position.
    void attendees_data()
    {
        QTest::addColumn<QStringList>("with");
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("name with address") << QStringList{"Ann Lee <ann@x.io>"} << QStringList{"ann@x.io"}
                                           << QStringList{"Ann"};
        QTest::newRow("bare address") << QStringList{"bob@x.io"} << QStringList{"bob@x.io"} << QStringList();
        QTest::newRow("plain name, spaces") << QStringList{"Cy   de Vries"} << QStringList() << QStringList{"Cy"};
        QTest::newRow("only a bracketed address") << QStringList{"<dee@x.io>"} << QStringList{"dee@x.io"}
                                                  << QStringList();
        // Text in angle brackets counts as an address only if it looks like one; "x" still gives a
        // name. Repeated people stay in both lists.
        QTest::newRow("mixed, duplicates kept")
            << QStringList{"Ann <ann@x.io>", "Ann <ann@x.io>", "Team", "x <not-an-address>"}
            << QStringList{"ann@x.io", "ann@x.io"} << QStringList{"Ann", "Ann", "Team", "x"};
    }
    void attendees()
    {
        QFETCH(QStringList, with);
        QFETCH(QStringList, emails);
        QFETCH(QStringList, names);
        QCOMPARE(draft(with).emails(), emails);
        QCOMPARE(draft(with).names(), names);
    }

    void texts()
    {
        // The length is shown in minutes even above an hour, as the 90 below shows.
        QCOMPARE(draft({}).whenText(), QString("Tue, May 7 \u00b7 2:00 PM \u00b7 30 min"));
        QCOMPARE(draft({}, 90).whenText(), QString("Tue, May 7 \u00b7 2:00 PM \u00b7 90 min"));

        const EmailDraft two = draft({"Ann <ann@x.io>", "Bob", "me@x.io"}).invite();
        QCOMPARE(two.recipients, QStringList({"ann@x.io", "me@x.io"}));
        QCOMPARE(two.subject, QString("Sync"));
        QCOMPARE(two.body, QString("Hi Ann and Bob,\n\nDoes Tuesday, May 7 at 2:00 PM work for our next call? "
                                   "I've held 30 minutes for it.\n\n"));
        // With nobody invited the greeting closes up to "Hi," with no gap before the comma.
        const EmailDraft nobody = draft({}).invite();
        QVERIFY(nobody.recipients.isEmpty());
        QVERIFY(nobody.body.startsWith("Hi,\n\nDoes "));
        QVERIFY(draft({"A", "B", "C"}).invite().body.startsWith("Hi A and B and C,\n"));
    }

    void identity()
    {
        // 100900 ms is 100.9 s, and the id holds whole seconds cut off, not rounded: "Sync@100".
        // UTC keeps the start clear of the zone set above.
        EventDraft sync{"Sync", QDateTime::fromMSecsSinceEpoch(100900, QTimeZone::utc()), 30, {}};
        QCOMPARE(sync.id(), QString("Sync@100"));
        EventDraft other = sync;
        QCOMPARE(other, sync);
        // Title, start and length still match, so this shows that equality also looks at the
        // people.
        other.with << "Ann";
        QVERIFY(!(other == sync));
    }

    void withoutEventLines()
    {
        // The indented lower-case "when:" line must go too, while "Eventually" stays although it
        // begins with "Event", as no colon follows the key. The final newline is not kept.
        const QString text = "Booked it.\n**Event:** Sync\n  when: 2025-03-04 15:30\nLength: 30\nWith: Ann\n"
                             "Eventually we talk.\n";
        QCOMPARE(EventDraft::withoutEventLines(text), QString("Booked it.\nEventually we talk."));
    }
};

// Needs no display: the texts come from core classes, so a core application is enough.
QTEST_GUILESS_MAIN(EventDraftTest)
#include "test_event_draft.moc"
