// The brief of a meeting: what memory knows about each attendee, the open
// promises with them and the last captures with them, handed to the agent
// with the "prep" engine; its answer becomes the hand-off "prep" of a capture
// of kind "prep" filed under the meeting's start.
#include "assistants/meeting_prep.h"

#include "agents/agent_pause.h"
#include "agents/ai_provider.h"
#include "library/app_log.h"
#include "library/library_writes.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/engine_input.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "memory/memory_store.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <QTimer>

namespace {

constexpr qsizetype kPageLength = 4000;
constexpr qsizetype kCaptureLength = 6000;
constexpr int kRelatedCaptures = 3;
constexpr qsizetype kTitleMatchLength = 4;
constexpr qint64 kSameStartMs = 60000;

const QString kEngineID = QStringLiteral("prep");

// The library's prep captures by the id of their event, gathered on a worker
// after each change of the captures: the passes and the calendar card look
// a brief up for each upcoming meeting, and a walk of the whole library on
// the main thread would hold it in proportion to the library. The captures
// of one event come in the library's order. Until the first gathering is in,
// nothing is known; the gathering in hand is kept until the next one is in,
// each capture in it looked up again in the library, so a brief removed since
// is not handed out. MeetingPrep::briefsChanged tells when a gathering is in.
using PrepIndex = QMultiHash<QString, QString>;  // event id -> capture id, newest inserted first

struct PrepCaptures
{
    QPointer<ContextLibrary> followed;
    PrepIndex index;
    bool known = false;
    quint64 asked = 0;     // the gathering whose answer is taken; an older one is dropped
    quint64 answered = 0;  // the last gathering taken
};

PrepCaptures &prepCaptures()
{
    static PrepCaptures preps;
    return preps;
}

PrepIndex gatherPreps(const CaptureList &captures)
{
    PrepIndex preps;
    // A key's values come newest inserted first.
    for (qsizetype i = captures.size() - 1; i >= 0; --i) {
        const CaptureRecord &record = captures.at(i);
        if (record.meta.kind == CaptureKind::prep && record.meta.eventID)
            preps.insert(*record.meta.eventID, record.id());
    }
    return preps;
}

// The answer is taken only while `library` is the one followed and no newer
// gathering was asked for; it is told to the prep object if there is one (a
// prep object dropped since, in tests, is not made again by it).
void gatherPrepsAgain(ContextLibrary &library)
{
    PrepCaptures &preps = prepCaptures();
    const quint64 asked = ++preps.asked;
    auto *watcher = new QFutureWatcher<PrepIndex>(&library);
    QObject::connect(watcher, &QFutureWatcher<PrepIndex>::finished, watcher,
                     [watcher, asked, from = QPointer<ContextLibrary>(&library)] {
        watcher->deleteLater();
        PrepCaptures &preps = prepCaptures();
        if (!from || preps.followed != from || asked != preps.asked)
            return;  // another library, or the captures changed again: the newer gathering answers
        preps.index = watcher->result();
        preps.known = true;
        preps.answered = asked;
        if (MeetingPrep *prep = MeetingPrep::existing())
            emit prep->briefsChanged();
    });
    // The list shares its items: the copy costs a pointer per capture.
    watcher->setFuture(QtConcurrent::run(Workers::pool(), &gatherPreps, library.captures()));
}

// The gathering in hand, a first one started (or one for a library opened
// anew) when there is none.
const PrepCaptures &followedPreps()
{
    PrepCaptures &preps = prepCaptures();
    ContextLibrary &library = ContextLibrary::shared();
    if (preps.followed != &library) {
        preps.followed = &library;
        preps.index.clear();
        preps.known = false;
        QObject::connect(&library, &ContextLibrary::capturesChanged, &library,
                         [&library] { gatherPrepsAgain(library); });
        gatherPrepsAgain(library);
    }
    return preps;
}

QString when(const QDateTime &date)
{
    return TextUtils::localDateTime(date, true, QLocale());
}

QString lowerTrimmedName(const QString &name)
{
    return TextUtils::trimSpacesAndTabs(name).toLower();
}

// Words split at spaces, empty pieces dropped.
QStringList words(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

std::optional<QString> readPage(const MemoryEntity &person)
{
    return TextUtils::readUtf8(person.url);
}

QString meetingSection(const PrepEvent &event)
{
    const qint64 minutes = std::max<qint64>(1, event.start.secsTo(event.end) / 60);
    QStringList attendees;
    for (const PrepEvent::Attendee &a : event.attendees)
        attendees << (a.name.isEmpty() ? a.email : a.name + QStringLiteral(" <") + a.email + QLatin1Char('>'));
    return QStringLiteral("# MEETING: ") + event.title + QLatin1Char('\n') + QStringLiteral("When: ") + when(event.start)
           + QStringLiteral(" \u00b7 ") + QString::number(minutes) + QStringLiteral(" min\n")
           + QStringLiteral("Attendees: ") + attendees.join(QStringLiteral(", "));
}

QString promiseLine(const PromiseItem &p)
{
    QString line = QStringLiteral("- [ ] ") + WikiLink::plain(p.owner) + QStringLiteral(" \u2192 ")
                   + WikiLink::plain(p.recipient) + QStringLiteral(": ") + p.text;
    if (!p.due.isEmpty())
        line += QStringLiteral(" (due ") + p.due + QLatin1Char(')');
    return line;
}

QString promisesSection(const PrepEvent &event, const QSet<QString> &slugs, const PromiseList &promises)
{
    QStringList firstWords;
    for (const PrepEvent::Attendee &a : event.attendees) {
        const QStringList parts = words(a.name);
        if (!parts.isEmpty())
            firstWords << parts.first().toLower();
    }
    QStringList lines;
    for (const PromiseItem &p : promises) {
        if (p.done)
            continue;
        bool selected = false;
        for (const QString &slug : p.involvesSlugs())
            selected = selected || slugs.contains(slug);
        const QString people = (p.owner + QLatin1Char(' ') + p.recipient).toLower();
        for (const QString &word : firstWords)
            selected = selected || people.contains(word);
        if (selected)
            lines << promiseLine(p);
    }
    return QStringLiteral("# OPEN PROMISES WITH THEM\n") + (lines.isEmpty() ? QStringLiteral("(none)") : lines.join('\n'));
}

QString captureBlock(const CaptureRecord &record)
{
    const QHash<QString, QString> handoffs = ContextLibrary::shared().handoffs(record);
    QString text;
    const QString key = handoffs.contains(QStringLiteral("notes")) ? QStringLiteral("notes") : QStringLiteral("followup");
    if (handoffs.contains(key)) {
        text = QStringLiteral("# CAPTURE: ") + record.meta.title + QStringLiteral(" (") + when(record.meta.startedAt)
               + QStringLiteral(")\n") + handoffs.value(key);
    } else {
        text = EngineInput::build(record, ContextLibrary::readTranscript(record.folder).value_or(QList<TranscriptSegment>{}),
                                  ContextLibrary::readNotes(record.folder).value_or(QString()));
    }
    return TextUtils::leftGraphemes(text, kCaptureLength);
}

} // namespace

MeetingPrep::Known MeetingPrep::Known::now()
{
    return Known{MemoryStore::shared().people(), MemoryStore::shared().promises(), ContextLibrary::shared().captures()};
}

std::optional<MemoryEntity> MeetingPrep::person(const PrepEvent::Attendee &attendee)
{
    return personIn(attendee, MemoryStore::shared().people());
}

std::optional<MemoryEntity> MeetingPrep::personIn(const PrepEvent::Attendee &attendee, const QList<MemoryEntity> &people)
{
    const QString name = lowerTrimmedName(attendee.name);
    const QString address = attendee.email.toLower();
    QString local;
    for (const QString &piece : address.split(QLatin1Char('@'))) {
        if (!piece.isEmpty()) {
            local = piece;
            break;
        }
    }
    local.replace(QLatin1Char('.'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));

    if (!name.isEmpty()) {
        const QString slug = TextUtils::slugified(name);
        for (const MemoryEntity &p : people) {
            if (p.name.toLower() == name || p.id == slug)
                return p;
        }
    }
    // The addresses the store found on each page when it read it: a look-up
    // from a view, once per attendee, reads no page file again.
    if (!address.isEmpty()) {
        for (const MemoryEntity &p : people) {
            for (const QString &known : p.emails) {
                if (known.contains(address))
                    return p;
            }
        }
    }
    if (!local.isEmpty()) {
        for (const MemoryEntity &p : people) {
            if (p.name.toLower() == local)
                return p;
        }
    }
    if (words(name).size() == 1) {
        std::optional<MemoryEntity> only;
        for (const MemoryEntity &p : people) {
            const QStringList first = words(p.name);
            if (first.isEmpty() || first.first().toLower() != name)
                continue;
            if (only)
                return std::nullopt;  // two people share the name: nobody
            only = p;
        }
        return only;
    }
    return std::nullopt;
}

bool MeetingPrep::isBrief(const CaptureRecord &record, const PrepEvent &event)
{
    return record.meta.kind == CaptureKind::prep && record.meta.eventID == event.id
           && std::llabs(event.start.msecsTo(record.meta.startedAt)) < kSameStartMs;
}

std::optional<CaptureRecord> MeetingPrep::brief(const PrepEvent &event)
{
    const PrepIndex &preps = followedPreps().index;
    for (auto it = preps.constFind(event.id); it != preps.cend() && it.key() == event.id; ++it) {
        // As the library holds it now: a capture changed since the gathering
        // is judged as it is.
        if (const auto record = ContextLibrary::shared().record(*it); record && isBrief(*record, event))
            return record;
    }
    return std::nullopt;
}

bool MeetingPrep::briefsKnown()
{
    const PrepCaptures &preps = followedPreps();
    return preps.known && preps.answered == preps.asked;
}

void MeetingPrep::keepBrief(const CaptureRecord &record)
{
    PrepCaptures &preps = prepCaptures();
    if (record.meta.eventID && !preps.index.contains(*record.meta.eventID, record.id()))
        preps.index.insert(*record.meta.eventID, record.id());
}

QList<CaptureRecord> MeetingPrep::relatedCaptures(const PrepEvent &event, const QSet<QString> &slugs, const Known &known)
{
    QSet<QString> linked;
    QSet<QString> names;
    for (const QString &name : event.attendeeNames())
        names.insert(name.toLower());
    // One walk of the people, each looked up in the attendees' slugs: a
    // meeting of many attendees does not walk them all once per attendee.
    for (const MemoryEntity &page : known.people) {
        if (!slugs.contains(page.id))
            continue;
        names.insert(page.name.toLower());
        for (const TimelineEntry::CaptureLink &link : TimelineEntry::firstPerCapture(page.timeline))
            linked.insert(link.captureID);
    }
    const QString title = event.title.toLower();
    const bool byTitle = TextUtils::graphemeCount(title) >= kTitleMatchLength;

    QList<CaptureRecord> found;
    for (const CaptureRecord &record : known.captures) {
        if (found.size() == kRelatedCaptures)
            break;
        if (record.meta.kind == CaptureKind::prep || !record.meta.endedAt)
            continue;
        bool keep = linked.contains(record.id()) || (byTitle && record.meta.title.toLower().contains(title));
        for (const QString &attendee : record.meta.attendees.value_or(QStringList{}))
            keep = keep || names.contains(attendee.toLower());
        if (keep)
            found.append(record);
    }
    return found;
}

QString MeetingPrep::context(const PrepEvent &event, const Known &known)
{
    QStringList sections{meetingSection(event)};
    if (!event.notes.trimmed().isEmpty())
        sections << QStringLiteral("## EVENT NOTES\n") + event.notes;

    QStringList people{QStringLiteral("# WHAT MY MEMORY KNOWS ABOUT THEM")};
    QSet<QString> slugs;
    for (const PrepEvent::Attendee &a : event.attendees) {
        const auto match = personIn(a, known.people);
        const auto page = match ? readPage(*match) : std::nullopt;
        if (match)
            slugs.insert(match->id);
        if (page) {
            people << QStringLiteral("## ") + match->name + QStringLiteral(" (memory/people/") + match->id
                          + QStringLiteral(".md)\n") + TextUtils::leftGraphemes(*page, kPageLength);
        } else {
            people << QStringLiteral("## ") + (a.name.isEmpty() ? a.email : a.name) + QStringLiteral("\n(no memory file yet)");
        }
    }
    sections << people.join(QStringLiteral("\n\n"));
    sections << promisesSection(event, slugs, known.promises);

    QStringList captures{QStringLiteral("# MY LAST CAPTURES WITH THEM")};
    const QList<CaptureRecord> related = relatedCaptures(event, slugs, known);
    for (const CaptureRecord &record : related)
        captures << captureBlock(record);
    if (related.isEmpty())
        captures << QStringLiteral("(none)");
    sections << captures.join(QStringLiteral("\n\n"));
    return sections.join(QStringLiteral("\n\n"));
}

void MeetingPrep::prepare(const PrepEvent &event, std::function<void(std::optional<CaptureRecord>)> done)
{
    const auto engine = ContextLibrary::shared().engine(kEngineID);
    if (!engine) {
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("prep"), QStringLiteral("no prep engine in ") + ContextLibrary::shared().shownRoot() + QStringLiteral("/engines"));
        if (done)
            QTimer::singleShot(0, this, [done] { done(std::nullopt); });
        return;
    }
    setPreparing(event.key(), true);

    AgentRequest request;
    request.systemPrompt = EngineInput::systemPrompt(*engine, std::nullopt);
    request.instruction = QStringLiteral("Prepare me for the meeting in stdin.");
    request.model = engine->model;
    const QDateTime started = now();

    // The brief is put together on a worker from what memory holds now,
    // then handed to the agent.
    auto *gathered = new QFutureWatcher<QString>(this);
    connect(gathered, &QFutureWatcher<QString>::finished, this, [this, gathered, request, event, started, done]() mutable {
        gathered->deleteLater();
        request.context = gathered->result();
        ask(event, request, started, done);
    });
    gathered->setFuture(QtConcurrent::run(Workers::pool(), [event, known = Known::now()] { return context(event, known); }));
}

void MeetingPrep::ask(const PrepEvent &event, const AgentRequest &request, const QDateTime &started,
                      const std::function<void(std::optional<CaptureRecord>)> &done)
{
    auto *watcher = new QFutureWatcher<AgentResult>(this);
    connect(watcher, &QFutureWatcher<AgentResult>::finished, this, [this, watcher, event, started, done] {
        watcher->deleteLater();
        const AgentResult result = watcher->result();
        if (result.ok()) {
            finishBrief(event, result.answer, started, done);
            return;
        }
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("prep"),
                      QStringLiteral("prep failed for '") + event.title + QStringLiteral("': ")
                          + result.failure->description());
        // A failure every meeting would meet again pauses the briefs: this
        // one is tried again once the agent may run.
        if (AgentPause::shared().held(AIProvider::preferred(), *result.failure, briefRunner(), retryTick()))
            attempted_.remove(event.key());
        setPreparing(event.key(), false);
        if (done)
            done(std::nullopt);
    });
    watcher->setFuture(AIProvider::runPreferredAsync(request));
}

void MeetingPrep::finishBrief(const PrepEvent &event, const QString &answer, const QDateTime &started,
                              const std::function<void(std::optional<CaptureRecord>)> &done)
{
    auto &library = ContextLibrary::shared();
    const std::optional<CaptureRecord> found = brief(event);
    const bool created = !found;
    CaptureRecord record = found ? *found
                                 : library.reserveCapture(CaptureKind::prep, QStringLiteral("Prep \u00b7 ") + event.title,
                                                          {QStringLiteral("calendar")}, event.start);
    record.meta.endedAt = wholeSeconds(event.end);
    record.meta.attendees = event.attendeeNames();
    record.meta.eventID = event.id;

    // Everything goes to disk on the library's writer; the brief is told
    // ready once it is there. A brief that is not on disk is no brief: the
    // failure is reported, and a capture made for it goes again, so nothing
    // points at a missing brief.
    const QString key = event.key();
    const QString title = event.title;
    const auto failed = [this, key, title, done](const QString &error) {
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("prep"),
                      QStringLiteral("prep failed for '") + title + QStringLiteral("': ") + error);
        setPreparing(key, false);
        if (done)
            done(std::nullopt);
    };
    const auto handoff = [this, record, created, answer, failed, key, title, started, done] {
        ContextLibrary::shared().writeHandoffInBackground(answer, kEngineID, record, this, [=](bool ok, const QString &error) {
            if (ok) {
                AppLog::write(QStringLiteral("INFO"), QStringLiteral("prep"),
                              QStringLiteral("brief ready for '") + title + QStringLiteral("' in ")
                                  + QString::number(started.secsTo(now())) + QLatin1Char('s'));
                keepBrief(record);
                setPreparing(key, false);
                if (done)
                    done(record);
                return;
            }
            if (!created) {
                failed(error);
                return;
            }
            ContextLibrary::shared().forget(record);
            // After the writes queued below it (its meta.json among them),
            // or one landing late would bring the folder back.
            BackgroundWriter::shared().removeFolder(
                record.folder, this, [failed, error, folder = record.folder](bool removed, const QString &why) {
                    if (!removed)
                        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("prep"),
                                      QStringLiteral("could not remove ") + folder + QStringLiteral(": ") + why);
                    failed(error);
                });
        });
    };
    if (!created) {
        library.saveWhenWritten(record, this, [failed, handoff](bool ok, const QString &error) {
            if (ok)
                handoff();
            else
                failed(error);
        });
        return;
    }
    // A new capture: its folder and meta.json in the writer's turn.
    BackgroundWriter::shared().update(
        record.folder + QStringLiteral("/meta.json"),
        [record](const BackgroundWriter::Disk &write, QString *error) {
            LibraryWrites::makeFolder(record.folder);  // an error shows in the write
            if (write(record.folder + QStringLiteral("/meta.json"), record.meta.encode(), error))
                return true;
            QDir().rmdir(record.folder);
            return false;
        },
        this, [record, failed, handoff](bool ok, const QString &error) {
            auto &library = ContextLibrary::shared();
            if (!ok) {
                library.unreserve(record);
                failed(error);
                return;
            }
            library.madeElsewhere(record);
            handoff();
        });
}
