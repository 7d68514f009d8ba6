/*
 * Gathers what a project's page shows and turns it into rows. A memory change or a new slug leads
 * to invalidate(), which copies the stores' lists and has a worker pick the project's captures,
 * then the loops and people that follow from them. Their arrival emits `changed`, on which
 * updateRows() takes a snapshot of the page and passes it to the rows model. The static overloads
 * read that snapshot instead of the page's fields, so they can run on the worker. A name being
 * saved stands in for the stored one until its rename is answered.
 */
#include "ui/pages/project_page.h"

#include "library/context_library.h"
#include "library/memory_clock.h"
#include "memory/memory_store.h"
#include "ui/core/ask_types.h"
#include "ui/core/library_state.h"
#include "ui/capture/capture_rows.h"
#include "ui/pagekit/home_kit.h"
#include "ui/pagekit/page_kit.h"
#include "ui/pages/memory_pages.h"
#include "ui/pages/page_rows.h"
#include "ui/pages/person_page.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace ProjectSpace {

// Walks the library once against a hash of the linked ids, instead of searching the library for
// each link. With links A, B, C and a library holding C then A, `found` gets (2, C) and (0, A), is
// put back as A, C, and B is dropped.
QList<CaptureRecord> captures(const MemoryEntity &project, const CaptureList &all)
{
    QHash<QString, qsizetype> order;  // each linked id at its first place in the timeline
    for (const TimelineEntry::CaptureLink &link : TimelineEntry::firstPerCapture(project.timeline))
        order.insert(link.captureID, order.size());
    QList<std::pair<qsizetype, CaptureRecord>> found;
    for (const CaptureRecord &record : all) {
        // Every linked capture has been found, or none was linked, so the rest of the library need
        // not be walked.
        if (order.isEmpty())
            break;
        const auto at = order.constFind(record.id());
        if (at == order.cend())
            continue;
        // The place is copied out before the erase below, which ends the iterator's life.
        found.append({*at, record});
        order.erase(at);  // each once
    }
    // Back to timeline order first: the stable sort by start below keeps that order only among
    // equal starts, so without this step ties would fall in library order.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<CaptureRecord> records;
    records.reserve(found.size());
    for (auto &entry : found)
        records << std::move(entry.second);
    std::stable_sort(records.begin(), records.end(), [](const CaptureRecord &a, const CaptureRecord &b) {
        return a.meta.startedAt > b.meta.startedAt;
    });
    return records;
}

QList<PromiseItem> openLoops(const QList<CaptureRecord> &records, const PromiseList &promises)
{
    QSet<QString> ids;
    for (const CaptureRecord &record : records)
        ids.insert(record.id());
    QList<PromiseItem> loops;
    if (ids.isEmpty())
        return loops;
    for (const PromiseItem &promise : promises) {
        // A promise with no source cannot be tied to a capture, so it belongs to no project here.
        if (promise.done || !promise.source)
            continue;
        if (const auto id = promise.source->captureID(); id && ids.contains(*id))
            loops << promise;
    }
    return loops;
}

QList<MemoryEntity> people(const QList<CaptureRecord> &records, const QList<MemoryEntity> &everyone)
{
    // Every name is lowered once, each page's first: a walk over every page
    // for each attendee grew with both.
    QHash<QString, qsizetype> byName;
    byName.reserve(everyone.size());
    // Inserting replaces an earlier value, so walking backwards leaves the lowest index: for pages
    // 1 and 4 of the same name, 4 goes in first and 1 then takes its place.
    for (qsizetype i = everyone.size() - 1; i >= 0; --i)
        byName.insert(everyone.at(i).name.toCaseFolded(), i);  // the first page of a name wins
    QList<MemoryEntity> found;
    QSet<QString> seen;
    for (const CaptureRecord &record : records) {
        for (const QString &name : record.meta.attendees.value_or(QStringList())) {
            const auto match = byName.constFind(name.toCaseFolded());
            // Seen by page id rather than by name, so an attendee spelled in different case in two
            // captures still gives one person.
            if (match != byName.cend() && !seen.contains(everyone.at(*match).id)) {
                seen.insert(everyone.at(*match).id);
                found << everyone.at(*match);
            }
        }
    }
    return found;
}

} // namespace ProjectSpace

ProjectPageModel::ProjectPageModel(QObject *parent)
    : QObject(parent)
{
    // As a member, the model is destroyed before the QObject base and has left the child list by
    // then, so the base does not delete it a second time.
    rows_.setParent(this);
    connect(this, &ProjectPageModel::changed, this, &ProjectPageModel::updateRows);
    MemoryPages::follow(this, [this] { invalidate(); });
}

void ProjectPageModel::updateRows()
{
    // Everything that belongs to the page is read here, before the worker starts; the closure then
    // owns its copy and holds no pointer to the page.
    Shown made = shown();
    const TodayHooks &hooks = TodayHooks::shared();
    // The hook may be unset; liveID then stays empty.
    if (hooks.liveCaptureID)
        made.liveID = hooks.liveCaptureID();
    const auto enhance = ContextLibrary::shared().enhanceEngine();
    made.notesEngine = enhance ? enhance->id : QStringLiteral("notes");
    made.running = hooks.runningKeys();  // looked up for each capture on the worker
    rows_.refresh([made = std::move(made)] { return rowsOf(made); });
}

ProjectPageModel::Shown ProjectPageModel::shown() const
{
    // The values go by position, so they must follow the order of Shown's fields. The last three
    // stay empty here: only the capture rows use them, and updateRows() fills them in.
    return Shown{project(), name(), lists_.get(), lists_.loaded(), MemoryClock::now().toLocalTime().date(), {}, {}, {}};
}

QList<PageRows::Row> ProjectPageModel::rowsOf(const Shown &shown)
{
    QList<PageRows::Row> rows;
    PageRows::about(rows, about(shown));
    if (const QVariantList loops = loopRows(shown); !loops.isEmpty()) {
        rows << PageRows::section(QStringLiteral("Open loops"));
        PageRows::items(rows, QStringLiteral("loop"), loops);
    }
    if (const QString none = emptyText(shown); !none.isEmpty())
        rows << PageRows::section(QStringLiteral("Notes")) << PageRows::text(QStringLiteral("empty"), QStringLiteral("empty"), none);
    const ContextLibrary &library = ContextLibrary::shared();  // its hand-offs are read from the files
    for (const HomeDay &day : HomeDay::group(shown.lists.records)) {
        rows << PageRows::section(HomeDay::title(day.day, shown.today));
        for (const CaptureRecord &record : day.records) {
            const QString id = record.id();
            // A capture's row is keyed by its id, so it keeps its key when it moves to another
            // place. A run is looked up as the id, a slash and the engine's id, the form the
            // running keys must have to match.
            rows << PageRows::Row{id,
                                  {{QStringLiteral("kind"), QStringLiteral("capture")},
                                   {QStringLiteral("capture"),
                                    HomeRows::captureRow(record, library.handoffs(record).keys(), HomeRows::captureSubtitle(record),
                                                         id == shown.liveID, shown.notesEngine,
                                                         shown.running.contains(id + QLatin1Char('/') + shown.notesEngine))}}};
        }
    }
    const QVariantList written = notes(shown);
    if (!written.isEmpty())
        rows << PageRows::section(QStringLiteral("Notes"));
    // A note is kept by its day and text, not its place: a note written
    // comes first and moves the others down.
    for (const QVariant &note : written) {
        const QVariantMap values = note.toMap();
        rows << PageRows::Row{QStringLiteral("note ") + values.value(QStringLiteral("date")).toString() + QLatin1Char(' ')
                                  + values.value(QStringLiteral("text")).toString(),
                              {{QStringLiteral("kind"), QStringLiteral("note")}, {QStringLiteral("note"), note}}};
    }
    return rows;
}

void ProjectPageModel::invalidate()
{
    // Once for each change of the memory, not at each redraw of the dot.
    const auto &projects = MemoryStore::shared().projects();
    const auto place = std::find_if(projects.cbegin(), projects.cend(),
                                    [this](const MemoryEntity &project) { return project.id == slug_; });
    // The index is the distance from the first project, so the third one gets 2; a slug that is
    // not found falls back to 0.
    dotIndex_ = place == projects.cend() ? 0 : int(place - projects.cbegin());
    const auto p = project();
    lists_.refresh(
        this, p.has_value(),
        [project = p.value_or(MemoryEntity()), captures = ContextLibrary::shared().captures(),
         promises = MemoryStore::shared().promises(), everyone = MemoryStore::shared().people()] {
            PageListsData lists;
            // The captures come first, as the loops and the people are both worked out from them.
            lists.records = ProjectSpace::captures(project, captures);
            lists.loops = ProjectSpace::openLoops(lists.records, promises);
            // Each due phrase is read into the memo here, and loopRows() starts from a copy of
            // that memo.
            for (const PromiseItem &promise : std::as_const(lists.loops))
                lists.dues.of(promise);
            lists.people = ProjectSpace::people(lists.records, everyone);
            return lists;
        },
        [this] { emit changed(); });
}

void ProjectPageModel::setSlug(const QString &slug)
{
    if (slug == slug_)
        return;
    slug_ = slug;
    typedName_.reset();
    // Moving the counter on makes a rename still under way for the former project fail its ticket
    // check, so its answer cannot clear a name typed for the new one.
    ++renames_;
    // The lists held are the former project's, so they are let go before the new ones are asked
    // for.
    lists_.forget();
    invalidate();
}

std::optional<MemoryEntity> ProjectPageModel::project() const
{
    return MemoryStore::shared().entity(MemoryEntity::Kind::project, slug_);
}

QString ProjectPageModel::name() const
{
    if (typedName_)
        return *typedName_;
    const auto p = project();
    return p ? p->name : QString();
}

QString ProjectPageModel::filePath() const
{
    const auto p = project();
    return p ? p->url : QString();
}

QString ProjectPageModel::dotInitial() const
{
    return ProjectDot::initial(name());
}

QColor ProjectPageModel::dotColor() const
{
    return ProjectDot::color(dotIndex());
}

bool ProjectPageModel::naming() const
{
    return !slug_.isEmpty() && LibraryState::shared().namingProject() == slug_;
}

QList<CaptureRecord> ProjectPageModel::records() const
{
    return lists_.get().records;
}

QVariantList ProjectPageModel::metaLines() const
{
    const auto p = project();
    if (!p)
        return {};
    QVariantList lines;
    if (!p->subtitle.isEmpty())
        lines << QVariantMap{{QStringLiteral("symbol"), QStringLiteral("folder")}, {QStringLiteral("text"), p->subtitle}};
    const QList<CaptureRecord> found = records();
    if (!found.isEmpty()) {
        const QString count = found.size() == 1 ? QStringLiteral("1 note") : QString::number(found.size()) + QStringLiteral(" notes");
        // The records are newest first, so the first one gives the last date, taken in local time.
        // Three captures give a line such as "3 notes · last Mar 4".
        const QString last = QLocale().toString(found.first().meta.startedAt.toLocalTime().date(), QStringLiteral("MMM d"));
        lines << QVariantMap{{QStringLiteral("symbol"), QStringLiteral("calendar")},
                             {QStringLiteral("text"), count + QStringLiteral(" · last ") + last}};
    }
    return lines;
}

QVariantList ProjectPageModel::people() const
{
    QVariantList chips;
    // A list shorter than six is taken whole. The order follows the newest captures, so the people
    // met most recently are the ones kept.
    for (const MemoryEntity &person : lists_.get().people.mid(0, 6))
        chips << QVariantMap{{QStringLiteral("slug"), person.id}, {QStringLiteral("name"), person.name}};
    return chips;
}

QStringList ProjectPageModel::about() const
{
    return about(shown());
}

QStringList ProjectPageModel::about(const Shown &shown)
{
    QStringList lines;
    if (const auto &p = shown.project) {
        for (const QString &line : p->about)
            lines << WikiLink::plain(line);
    }
    return lines;
}

QList<PromiseItem> ProjectPageModel::openLoops() const
{
    return lists_.get().loops;
}

// Gives "You owe someone: send the draft" or "someone owes: send the draft" when the other side
// has no name.
QString ProjectPageModel::loopTitle(const PromiseItem &promise)
{
    QString other = promise.otherName();
    if (other.isEmpty())
        other = QStringLiteral("someone");
    return promise.isMine() ? QStringLiteral("You owe ") + other + QStringLiteral(": ") + promise.text
                            : other + QStringLiteral(" owes: ") + promise.text;
}

QVariantList ProjectPageModel::loopRows(const Shown &shown)
{
    QVariantList rows;
    // The snapshot is const, so the memo is copied to be looked up and added to here.
    MemoryStore::DueMemo dues = shown.lists.dues;
    for (const PromiseItem &promise : shown.lists.loops) {
        const MemoryStore::DueInfo &read = dues.of(promise);
        const QString due = promise.dueText(read.at);
        // Urgency is judged against the snapshot's day, the same one that titles the day sections;
        // overdue and due today take the warning tone.
        const auto urgency = read.urgencyOn(shown.today);
        const bool warn = urgency == PromiseItem::Urgency::overdue || urgency == PromiseItem::Urgency::today;
        rows << QVariantMap{
            {QStringLiteral("id"), promise.id},
            {QStringLiteral("title"), loopTitle(promise)},
            {QStringLiteral("source"), promise.source ? QStringLiteral("from ") + promise.source->title : QString()},
            {QStringLiteral("tag"), due},
            {QStringLiteral("tone"), int(warn ? HomeKit::TagTone::warn : HomeKit::TagTone::plain)},
        };
    }
    return rows;
}

QString ProjectPageModel::emptyText() const
{
    return emptyText(shown());
}

QString ProjectPageModel::emptyText(const Shown &shown)
{
    // Until the lists are in, no records means only that they are not known yet, so the text is
    // held back.
    if (!shown.loaded || !shown.lists.records.isEmpty())
        return {};
    return QStringLiteral("Nothing here yet. Corvalint Bar adds a note when it hears about ") + shown.name + QLatin1Char('.');
}

QVariantList ProjectPageModel::notes() const
{
    return notes(shown());
}

QVariantList ProjectPageModel::notes(const Shown &shown)
{
    QVariantList out;
    const auto &p = shown.project;
    if (!p)
        return out;
    // Read from the end, as the last entry written comes first. Entries that link a capture are
    // left out on the link alone; a source that is not a capture still counts as a note.
    for (auto it = p->timeline.crbegin(); it != p->timeline.crend(); ++it) {
        if (it->source && it->source->captureID())
            continue;
        out << QVariantMap{{QStringLiteral("date"), PersonPageModel::dayText(it->date)},
                           {QStringLiteral("text"), WikiLink::plain(it->text)}};
    }
    return out;
}

QString ProjectPageModel::scope() const
{
    return AskScope::project(slug_).token();
}

void ProjectPageModel::saveName(const QString &name)
{
    // The page is rewritten off this thread: meanwhile the header shows the
    // name as typed, and goes back to the page's own when it could not be
    // written (the store tells why).
    const QString clean = MemoryStore::cleanProjectName(name);
    if (!clean.isEmpty()) {
        // Each save takes its own ticket. With two quick saves holding 1 and 2, the answer to the
        // first finds the counter at 2 and leaves the typed name standing, and the answer to the
        // second clears it.
        const quint64 ticket = ++renames_;
        typedName_ = clean;
        MemoryStore::shared().renameProject(slug_, clean).then(this, [this, ticket](bool) {
            if (ticket != renames_)
                return;  // a later name is on its way
            typedName_.reset();
            emit changed();
        });
    }
    // The name is saved as its field is left, and again as the field is
    // taken down, which the end of the naming itself does: the naming ends,
    // and the page hears of the name, after this turn, so that nothing
    // bound to either runs again inside the field's teardown. The end is
    // posted on the library's state, which outlives a page taken down.
    QMetaObject::invokeMethod(
        &LibraryState::shared(),
        [slug = slug_] {
            // Checked again when the call runs, since another project may have started being named
            // in between; its naming must not be ended from here. The slug is a copy, as the page
            // may be gone.
            if (LibraryState::shared().namingProject() == slug)
                LibraryState::shared().setNamingProject(std::nullopt);
        },
        Qt::QueuedConnection);
    // Posted on the page itself, so it is dropped if the page is destroyed first.
    QMetaObject::invokeMethod(this, &ProjectPageModel::changed, Qt::QueuedConnection);
}

void ProjectPageModel::tick(const QString &promiseID)
{
    // Only the store is told; the row goes when the loops are next gathered, as openLoops() passes
    // over promises that are done.
    MemoryStore::shared().setPromise(promiseID, true);
}
