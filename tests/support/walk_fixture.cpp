/*
 * Fills a fresh home with a meeting, a spoken note, memory pages and an engine, then lets a walk
 * move through the running app. The constructor sets `made` only at its last step, so a walk
 * checks that before anything else. places() gives the names that open() takes. open() judges by
 * the pages the Library logged, and pressInSettings() by where the items stand on the screen, so
 * both need the app to be running.
 */
#include "walk_fixture.h"

#include "running_app.h"
#include "testsupport.h"

#include "library/context_library.h"
#include "ui/library_window/library_view_model.h"

#include <QFile>
#include <QMap>
#include <QTest>

namespace TestSupport {

// The day's search for ideas is marked done: from its hour on it would run
// at the start over the spoken note and put its pill over the walk
// ("Find ideas now" still runs one).
WalkFixture::WalkFixture()
    : DesktopFixture("promiseRemindersEnabled=false\ndailyIdeasLastRun="
                     + QDate::currentDate().toString(Qt::ISODate).toUtf8())
{
    setEnv("PELKO_TEST_HOOKS", "1");
    errorFile = home.path() + "/app-errors.txt";
    auto &lib = ContextLibrary::shared();
    lib.bootstrap();
    meeting = lib.createCapture(CaptureKind::meeting, "Budget review", {"mic", "system"},
                                QDateTime::currentDateTime().addDays(-1));
    meeting.meta.endedAt = meeting.meta.startedAt.addSecs(600);
    // The spoken note is from today, whatever the hour (the search for
    // today's ideas reads it): an hour ago, or at midnight in the first hour.
    const QDateTime now = QDateTime::currentDateTime();
    spoken = lib.createCapture(CaptureKind::thought, "Budget chat", {"mic"},
                               std::max(now.addSecs(-3600), now.date().startOfDay()));
    // The end never lies in the future: a note begun at 00:00:00 and made at 00:00:30 ends at
    // 00:00:30, not at 00:01:30.
    spoken.meta.endedAt = std::min(spoken.meta.startedAt.addSecs(90), now);
    followUp = "## Book the review\n**Event:** Budget review\n**When:** "
               + QDateTime(QDate::currentDate().addDays(1), QTime(15, 0)).toString("yyyy-MM-dd HH:mm")
               + "\n**Length:** 45 min\n\n- [ ] Send the deck to Ana\n";
    engine = home.root() + "/engines/standup-recap.md";
    // The end times were set on the records after createCapture, so both are saved here. A failure
    // leaves `made` false.
    if (!copyTree(fixture("pages/memory"), home.root() + "/memory") || !lib.save(meeting) || !lib.save(spoken))
        return;
    lib.writeTranscript({segment(Speaker::me, 1, "The review moves to Friday."),
                         segment(Speaker::them, 5, "Then I send the numbers on Thursday.")},
                        meeting);
    lib.writeTranscript({segment(Speaker::me, 1, "Book the budget review for tomorrow.")}, spoken);
    // The transcripts are judged by the files they leave. The chain stops at the first failure, so
    // the fake agent is set up only when all the content was written.
    made = QFile::exists(meeting.folder + "/transcript.json") && QFile::exists(spoken.folder + "/transcript.json")
           // The notes' engine menu shows over the enhanced notes, the
           // player under the transcript.
           && writeFile(meeting.folder + "/handoffs/notes.md", "## Budget\n\n- The review moves to Friday.\n")
           && writeFile(meeting.folder + "/me.m4a", "not sound")
           && writeFile(spoken.folder + "/handoffs/followup.md", followUp.toUtf8())
           && writeFile(engine, "---\nname: Standup recap\nshortcut: standup\nicon: list.bullet\n"
                                "description: The standup in three lines\nscope: meeting\n"
                                "result: answer\nsuggest: []\n---\nRecap the standup.\n")
           && !useFakeAgent().isEmpty();
}

QStringList WalkFixture::places() const
{
    // The meeting's id is known only at run time; the other ids are fixed and have to match the
    // memory pages copied from the fixtures.
    const QMap<QString, QString> samples{
        {"capture", meeting.id()}, {"person", "ana-lima"}, {"project", "atlas"}, {"company", "acme.co.uk"}};
    QStringList found;
    for (const LibraryViewModel::Place &place : LibraryViewModel::places())
        found << (place.takesID ? place.kind + '/' + samples.value(place.kind) : place.kind);
    return found;
}

bool WalkFixture::open(const QString &place) const
{
    // Counted before the second start, so that a page logged at once still counts as new.
    const int pages = libraryPages(home).size();
    if (again({"--open", place}) != 0)
        return false;
    QString page = place;
    // The log names a page with a space: "person/ana-lima" is looked for as "person ana-lima".
    page.replace('/', ' ');
    // Either a further page was logged, or the last one logged is already this place, which covers
    // a place that was showing before the call.
    return QTest::qWaitFor([&] { return libraryPages(home).size() > pages || lastLibraryPage(home) == page; }, 15000);
}

QString WalkFixture::pressInSettings(const QString &button, const std::function<void(const QString &part)> &seen) const
{
    // The window is activated with --sync first, so that the shortcut reaches the Library and not
    // whichever window was in front.
    const Window library = libraryWindow();
    if (!library || !xdotool({"windowactivate", "--sync", QString::number(library)}) || !xdotool({"key", "ctrl+comma"})
        || !QTest::qWaitFor([&] { return where("settingsScroll").has_value(); }, 10000))
        return "Settings did not open";
    if (seen)
        seen("settings");
    // Looked up again after `seen` has run. The pointer goes to the middle of the page because the
    // wheel turns what lies under it.
    const auto page = where("settingsScroll");
    if (!page
        || !xdotool({"mousemove", "--sync", QString::number(page->rect.center().x()),
                     QString::number(page->rect.center().y())}))
        return "no pointer on Settings";
    // The button must be at least 20 high and lie fully inside the page: on a page from 100 to
    // 700, one from 690 to 720 is refused, as its lower part is cut off.
    const auto whole = [&] {
        const auto found = where(button);
        return found && found->rect.height() >= 20 && page->rect.contains(found->rect);
    };
    if (!wheelTo(button, whole))
        return button + " did not show whole";
    if (seen)
        seen("settings, below");
    // Pressed only after wheelTo has succeeded and `seen` has returned, so `seen` must leave the
    // page where it is.
    if (!click(button))
        return button + " could not be pressed";
    return {};
}

} // namespace TestSupport
