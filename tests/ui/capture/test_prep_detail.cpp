// The page of a meeting-prep capture: its subtitle, attendee chips by name
// and by address, the brief, "Start recording" only while nothing records,
// and offscreen grabs with and without a brief.
#include "notes_fakes.h"
#include "qml_smoke.h"
#include "testsupport.h"

#include "library/context_library.h"
#include "memory/memory_store.h"
#include "ui/capture/capture_dates.h"
#include "ui/capture/prep_detail_model.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using namespace TestSupport;

// Exercises the prep page twice: as a bare PrepDetailModel, and as the QML page loaded into a
// window. Tests put a capture into the shared library through prep, then hand the page just its
// id, so the page has to find title, brief and attendees by itself. What the page asks of the app
// lands in FakeNotesHost as strings such as "person:ana-lima" or "record:" plus the capture id,
// and tests compare that log. init must run first, because it sets up the home, the people pages
// and the current host that the page relies on.
class PrepDetailTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempHome> home;
    // NotesHost gets this as a bare pointer, so it has to be unset there before the host is
    // destroyed.
    std::unique_ptr<FakeNotesHost> host;

    CaptureRecord prep(const QStringList &attendees, const QString &brief)
    {
        // Taken from the real clock, because the rendered page is given no time of its own; 20 *
        // 60 seconds ahead is what pageRenders later reads as "in 20 min".
        const QDateTime start = QDateTime::currentDateTime().addSecs(20 * 60);
        auto r = ContextLibrary::shared().createCapture(CaptureKind::prep, "Prep · Pilot review", {"calendar"}, start);
        r.meta.endedAt = start.addSecs(45 * 60);
        r.meta.eventID = "pilot-review";
        // With no names the field keeps its default, which is the case where the page hides its
        // attendees.
        if (!attendees.isEmpty())
            r.meta.attendees = attendees;
        // The end time, event and attendees set above are held just in r until this save.
        ContextLibrary::shared().save(r);
        // An empty brief writes no handoff, so the capture really has none instead of an empty
        // one.
        if (!brief.isEmpty())
            ContextLibrary::shared().writeHandoff(brief, "prep", r);
        // Read back by id, so tests work with what the library holds and not with the local copy.
        return *ContextLibrary::shared().record(r.id());
    }

private slots:
    void init()
    {
        // The home comes first: the people pages below are written under its root.
        home = std::make_unique<TempHome>();
        // Expected texts such as "Thu, Mar 5" depend on both the zone and the language.
        useTimeZoneAndEnglish("UTC");
        ContextLibrary::shared().bootstrap();
        const QString people = home->root() + "/memory/people";
        QDir().mkpath(people);
        // Ana's page lists her address and Bo's does not, so an address finds Ana but never Bo.
        writeFile(people + "/ana-lima.md", "---\nname: Ana Lima\n---\n# Ana Lima\n- ana@northwind.example\n");
        writeFile(people + "/bo-chen.md", "---\nname: Bo Chen\n---\n# Bo Chen\n");
        // The store is shared by the whole process, so it has to read the pages just written.
        MemoryStore::shared().reload(true);
        host = std::make_unique<FakeNotesHost>();
        NotesHost::setCurrent(host.get());
    }
    void cleanup()
    {
        // Unset before the reset below, so the current host never points at a destroyed object.
        NotesHost::setCurrent(nullptr);
        host.reset();
        home.reset();
    }

    void subtitle_data()
    {
        QTest::addColumn<int>("startIn");   // seconds from now
        QTest::addColumn<int>("length");    // seconds; negative: no end time
        QTest::addColumn<QString>("rest");  // after the date
        QTest::newRow("started, 90 minutes") << -600 << 90 * 60 << " · 90 min";
        QTest::newRow("under half a minute away") << 20 << 30 * 60 << " · 30 min · now";
        QTest::newRow("ten minutes away, no end") << 600 << -1 << " · in 10 min";
        QTest::newRow("started, no end") << -60 << -1 << "";
        // A length of 20 seconds shows as 1 minute, not 0.
        QTest::newRow("a short meeting is a minute") << -60 << 20 << " · 1 min";
    }
    void subtitle()
    {
        QFETCH(int, startIn);
        QFETCH(int, length);
        QFETCH(QString, rest);
        // A fixed time keeps the results exact; the offsets used, at most ten minutes either way,
        // stay on the same Thursday.
        const QDateTime now(QDate(2026, 3, 5), QTime(14, 0), QTimeZone::utc());
        CaptureMeta meta;
        meta.startedAt = now.addSecs(startIn);
        // Zero would still set an end; a negative length leaves it unset, and the subtitle then
        // has no duration.
        if (length >= 0)
            meta.endedAt = meta.startedAt.addSecs(length);
        const QString text = PrepDetailModel::subtitle(meta, now);
        QVERIFY2(text.startsWith("Thu, Mar 5"), qPrintable(text));
        QCOMPARE(text, CaptureDates::weekdayMonthDayTime(meta.startedAt) + rest);
    }

    void attendeesByNameAndByAddress()
    {
        QList<PrepEvent::Attendee> asked;
        // Knows Ana by name or by address and notes whom it was asked about, so both the question
        // and the resulting chip can be checked.
        const auto lookup = [&](const PrepEvent::Attendee &a) -> std::optional<MemoryEntity> {
            asked << a;
            if (a.name != "Ana" && a.email != "ana@northwind.example")
                return std::nullopt;
            MemoryEntity ana;
            ana.id = "ana-lima";
            ana.name = "Ana Lima";
            return ana;
        };
        struct Case
        {
            QString entry;
            PrepEvent::Attendee asked;
            PrepAttendee chip;
        };
        // An entry that is an address is looked up with an empty name, and a plain name with an
        // empty address. An unknown entry is shown as written, without a person id.
        const QList<Case> cases = {
            {"Ana", {"Ana", ""}, {"Ana", "Ana Lima", "Open Ana Lima", "ana-lima"}},
            {"ana@northwind.example", {"", "ana@northwind.example"},
             {"ana@northwind.example", "Ana Lima", "Open Ana Lima", "ana-lima"}},
            {"zed@nowhere.example", {"", "zed@nowhere.example"},
             {"zed@nowhere.example", "zed@nowhere.example", "Not in memory yet", std::nullopt}},
            {"Zed", {"Zed", ""}, {"Zed", "Zed", "Not in memory yet", std::nullopt}},
        };
        for (const auto &c : cases) {
            asked.clear();
            QCOMPARE(PrepDetailModel::attendee(c.entry, lookup), c.chip);
            // Comparing the whole list also proves that one entry causes exactly one lookup.
            QCOMPARE(asked, QList<PrepEvent::Attendee>{c.asked});
        }
    }

    void pageReadsTheBriefAndStartsTheMeeting()
    {
        const auto r = prep({"Ana Lima", "bo@chen.example", "Zed"}, "## Goals\n- Agree on the pilot scope");
        PrepDetailModel page;
        page.setHost(host.get());
        page.setCaptureID(r.id());
        QCOMPARE(page.title(), QStringLiteral("Prep · Pilot review"));
        QCOMPARE(page.brief(), QStringLiteral("## Goals\n- Agree on the pilot scope"));
        const auto chips = page.attendees();
        QCOMPARE(chips.size(), 3);
        QCOMPARE(chips.at(0).personID, std::optional<QString>("ana-lima"));
        QCOMPARE(chips.at(1).name, QStringLiteral("bo@chen.example"));  // no address on Bo's page
        QVERIFY(!chips.at(2).personID);

        page.openAttendee(2);  // unknown: nothing
        page.openAttendee(0);
        QCOMPARE(host->calls, QStringList{"person:ana-lima"});

        QVERIFY(page.canRecord());
        page.startRecording();
        QCOMPARE(host->calls.last(), "record:" + r.id());

        // While anything records the button goes away and a start does nothing.
        ScriptedRecording running(r);
        // The host now points at a local object, so it is set back to null before that goes out of
        // scope.
        host->setLive(&running);
        QVERIFY(!page.canRecord());
        host->calls.clear();
        page.startRecording();
        QVERIFY(host->calls.isEmpty());
        host->setLive(nullptr);

        // A brief written later is shown at once.
        const auto bare = prep({}, {});
        page.setCaptureID(bare.id());
        QCOMPARE(page.brief(), QString());
        ContextLibrary::shared().writeHandoff("Later brief", "prep", bare);
        // The capture id is not set again in between, so the page itself has to pick up the new
        // brief.
        QCOMPARE(page.brief(), QStringLiteral("Later brief"));
    }

    void pageRenders_data()
    {
        QTest::addColumn<bool>("withBrief");
        QTest::newRow("brief") << true;
        QTest::newRow("no-brief") << false;
    }
    void pageRenders()
    {
        QFETCH(bool, withBrief);
        const auto r = withBrief ? prep({"Ana Lima", "ana@northwind.example", "Zed"},
                                        "## Goals\n- Agree on the pilot scope\n- Name an owner for the rollout")
                                 : prep({}, {});
        // Created before the page loads, so that warnings raised while loading count too.
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/PrepDetailView.qml"), QSize(820, 560), {{"captureID", r.id()}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *root = view.root();
        QCOMPARE(QmlSmoke::findItem(root, "prepTitle")->property("text").toString(), QStringLiteral("Prep · Pilot review"));
        // Just the ending is compared, since the date in front follows the real clock.
        QVERIFY(QmlSmoke::findItem(root, "prepSubtitle")->property("text").toString().endsWith(" · 45 min · in 20 min"));
        QCOMPARE(QmlSmoke::findItem(root, "attendees")->isVisible(), withBrief);
        QCOMPARE(QmlSmoke::findItem(root, "noBrief")->isVisible(), !withBrief);
        QCOMPARE(QmlSmoke::findItem(root, "brief")->isVisible(), withBrief);
        QVERIFY(QmlSmoke::findItem(root, "startRecording")->isVisible());
        QVERIFY(!QmlSmoke::grab(*view.window, withBrief ? "prep-page-brief" : "prep-page-empty").isEmpty());

        if (withBrief) {
            // Both ways of naming Ana find her page; Zed's chip is disabled.
            QCOMPARE(QmlSmoke::findItem(root, "attendee-1")->property("name").toString(), QStringLiteral("Ana Lima"));
            QVERIFY(!QmlSmoke::findItem(root, "attendee-2")->isEnabled());
            // The click is delivered to the disabled chip, and the log below shows that it opened
            // nothing.
            QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(root, "attendee-2")));
            QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(root, "attendee-1")));
            QCOMPARE(host->calls, QStringList{"person:ana-lima"});
        }
        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(root, "startRecording")));
        QCOMPARE(host->calls.last(), "record:" + r.id());
        ScriptedRecording running(r);
        host->setLive(&running);
        // Checked without waiting, so the button has to hide as soon as the host changes.
        QVERIFY(!QmlSmoke::findItem(root, "startRecording")->isVisible());
        host->setLive(nullptr);
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
};

QTEST_MAIN(PrepDetailTest)
#include "test_prep_detail.moc"
