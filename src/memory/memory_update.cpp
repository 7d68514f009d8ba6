#include "memory/memory_store.h"

#include "library/shown_text.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "memory/librarian_ops.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <optional>

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");
const QString kDash = QStringLiteral(" \u2014 ");
const QString kArrow = QStringLiteral(" \u2192 ");

// A value from the agent's reply as it goes into a one-line format: line
// breaks become blanks, blanks and tabs are trimmed at both ends.
QString clean(const QString &value)
{
    return TextUtils::trimBlanks(MemoryText::oneLine(value));
}

// A value that becomes one piece of a promise line: besides, a separating
// middle dot becomes "-", and after the text an arrow would read as the
// owner's, so it becomes "->" there.
QString cleanPiece(const QString &value, bool first = false)
{
    QString piece = TextUtils::trimBlanks(MemoryText::inlineValue(value));
    if (!first)
        piece.replace(QChar(0x2192), QLatin1String("->"));
    return piece;
}

const MemoryEntity *find(const QList<MemoryEntity> &list, const QString &id)
{
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const MemoryEntity &e) { return e.id == id; });
    return it == list.cend() ? nullptr : &*it;
}

// One update drawn from one capture: what the page writes share. The pages
// known are those loaded when the update began.
class Update
{
public:
    Update(const QString &root, const QList<MemoryEntity> &people, const QList<MemoryEntity> &projects,
           const CaptureRecord &record)
        : root_(root)
        , people_(people)
        , projects_(projects)
        , day_(MemoryStore::day(record.meta.startedAt))
        , link_(WikiLink::capture(record))
        , addresses_(MemoryStore::attendeeEmails(record.meta))
    {
        for (const MemoryEntity &person : people)
            names_.insert(person.name.toLower(), person.id);
    }

    const QString &day() const { return day_; }
    const WikiLink &link() const { return link_; }
    // False once a page could not be read or written.
    bool complete() const { return complete_; }
    // The pages written.
    const QSet<QString> &touched() const { return touched_; }

    // Creates or updates one page; the slug written, or nullopt.
    std::optional<QString> upsert(MemoryEntity::Kind kind, const LibrarianOps::Entity &entry)
    {
        const bool person = kind == MemoryEntity::Kind::person;
        const QString name = clean(entry.name);
        if (name.isEmpty() || name.compare(QLatin1String("me"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("them"), Qt::CaseInsensitive) == 0)
            return std::nullopt;

        // Only a slug the memory already holds is taken from the reply, so a
        // slug like "../x" can never name a file outside the memory folder.
        // Loaded names are held cut: a long one is looked up as it was read.
        const QString shown = ShownText::cut(name, ShownText::kName);
        QString slug;
        if (entry.slug && find(person ? people_ : projects_, *entry.slug))
            slug = *entry.slug;
        else if (person && names_.contains(shown.toLower()))
            slug = names_.value(shown.toLower());
        else if (!person)
            slug = loadedProject(shown);
        if (slug.isEmpty())
            slug = TextUtils::slugified(name);
        if (slug.isEmpty())
            return std::nullopt;

        const QString path = root_ + QLatin1Char('/') + MemoryEntity::raw(kind) + QLatin1Char('/') + slug + QStringLiteral(".md");
        const auto text = MemoryStore::textForRewrite(path, QString());
        if (!text) {
            complete_ = false;
            return std::nullopt;
        }
        MarkdownDoc doc = MarkdownDoc::parse(*text);

        doc.setField(QStringLiteral("name"), name, true);
        if (person) {
            doc.setField(QStringLiteral("company"), entry.company.value_or(QString()), true);
            doc.setField(QStringLiteral("role"), entry.role.value_or(QString()), true);
            if (doc.field(QStringLiteral("email")).isEmpty()) {
                if (const auto address = MemoryStore::emailForName(name, addresses_))
                    doc.setField(QStringLiteral("email"), *address, false);
            }
        } else {
            doc.setField(QStringLiteral("status"), entry.status.value_or(QString()), false);
        }
        doc.setField(QStringLiteral("last_seen"), day_, false);

        // A new page gets its title; free lines the user wrote above the
        // first section of a hand-made page are kept.
        const bool blankPreamble = std::all_of(doc.preamble.cbegin(), doc.preamble.cend(),
                                               [](const QString &line) { return TextUtils::trimBlanks(line).isEmpty(); });
        if (doc.sections.isEmpty() && blankPreamble)
            doc.preamble = {QString(), QStringLiteral("# ") + name, QString()};

        QSet<QString> known;
        for (const QString &fact : doc.bullets(QStringLiteral("About")))
            known.insert(fact.toLower());
        for (const QString &raw : entry.about.value_or(QStringList{})) {
            const QString fact = MemoryText::oneLine(raw);
            if (!fact.isEmpty() && !known.contains(fact.toLower()))
                doc.appendBullet(fact, QStringLiteral("About"));
        }

        const QString timeline = clean(entry.timeline.value_or(QString()));
        const QStringList lines = doc.lines(QStringLiteral("Timeline"));
        const bool already = std::any_of(lines.cbegin(), lines.cend(),
                                         [&](const QString &line) { return line.contains(link_.target); });
        if (!timeline.isEmpty() && !already)
            doc.appendBullet(day_ + kSeparator + link_.text() + kDash + timeline, QStringLiteral("Timeline"));

        // A page that was not written gets no mapping, so no promise links to it.
        if (!MemoryStore::writeFile(path, doc.render())) {
            complete_ = false;
            return std::nullopt;
        }
        touched_.insert(path);
        if (person)
            names_.insert(name.toLower(), slug);
        return slug;
    }

    // How a person stands in a promise line: a link to the page when the
    // memory (or this update) knows the name, else the name, else "Them".
    QString personLink(const QString &raw) const
    {
        const QString name = cleanPiece(raw);
        const auto it = names_.constFind(clean(raw).toLower());
        if (it == names_.constEnd())
            return name.isEmpty() ? QStringLiteral("Them") : name;
        QString display = name;
        if (const MemoryEntity *loaded = find(people_, *it))
            display = loaded->name;
        return WikiLink{QStringLiteral("people/") + *it, display}.text();
    }

private:
    QString loadedProject(const QString &name) const
    {
        for (const MemoryEntity &project : projects_) {
            if (project.name.compare(name, Qt::CaseInsensitive) == 0)
                return project.id;
        }
        return {};
    }

    QString root_;
    const QList<MemoryEntity> &people_;
    const QList<MemoryEntity> &projects_;
    QString day_;
    WikiLink link_;
    QMap<QString, QString> addresses_;
    QHash<QString, QString> names_;  // lower-cased person name → slug
    bool complete_ = true;
    QSet<QString> touched_;
};

QString orNone(const QStringList &lines, const QString &none)
{
    return lines.isEmpty() ? none : lines.join(QLatin1Char('\n'));
}

} // namespace

QString MemoryStore::index() const
{
    return index(indexSource());
}

namespace {

QString buildIndex(const MemoryStore::IndexSource &source);

// The same lists (shared, not copied) as those of the index made last. The
// lists are held, so their data cannot be freed and its place taken by other
// lists while they are compared.
bool sameLists(const MemoryStore::IndexSource &a, const MemoryStore::IndexSource &b)
{
    return a.people.constData() == b.people.constData() && a.people.size() == b.people.size()
           && a.projects.constData() == b.projects.constData() && a.projects.size() == b.projects.size()
           && a.promises.isSharedWith(b.promises)
           && a.companies.constData() == b.companies.constData() && a.companies.size() == b.companies.size();
}

} // namespace

QString MemoryStore::index(const IndexSource &source)
{
    // A grown memory's index is a megabyte of text, and the runs that ask
    // for it while the memory stands still (the tries of a paused agent,
    // captures that change nothing) get the one made last.
    static QMutex mutex;
    static std::optional<std::pair<IndexSource, QString>> last;
    {
        const QMutexLocker lock(&mutex);
        if (last && sameLists(last->first, source))
            return last->second;
    }
    QString text = buildIndex(source);
    const QMutexLocker lock(&mutex);
    last = std::pair{source, text};
    return text;
}

namespace {

QString buildIndex(const MemoryStore::IndexSource &source)
{
    QStringList people;
    for (const MemoryEntity &p : source.people) {
        QString line = QStringLiteral("- ") + p.id + QStringLiteral(": ") + p.name;
        if (!p.subtitle.isEmpty())
            line += QStringLiteral(" (") + p.subtitle + QLatin1Char(')');
        if (!p.about.isEmpty())
            line += kDash + p.about.mid(0, 2).join(QStringLiteral("; "));
        people << line;
    }
    QStringList projects;
    for (const MemoryEntity &p : source.projects) {
        QString line = QStringLiteral("- ") + p.id + QStringLiteral(": ") + p.name;
        if (!p.subtitle.isEmpty())
            line += QStringLiteral(" (") + p.subtitle + QLatin1Char(')');
        projects << line;
    }
    QStringList promises;
    for (const PromiseItem &p : source.promises) {
        if (!p.done)
            promises << QStringLiteral("- ") + p.id + QStringLiteral(": ") + WikiLink::plain(p.owner) + kArrow
                            + WikiLink::plain(p.recipient) + QStringLiteral(": ") + p.text;
    }

    QStringList out{QStringLiteral("## PEOPLE"), orNone(people, QStringLiteral("(none yet)")),
                    QStringLiteral("## PROJECTS"), orNone(projects, QStringLiteral("(none yet)"))};
    if (!source.companies.isEmpty()) {
        out << QStringLiteral("## COMPANIES");
        for (const Company &c : source.companies) {
            QString line = QStringLiteral("- ") + c.domain + QStringLiteral(": ") + c.name;
            if (!c.personSlugs.isEmpty())
                line += QStringLiteral(" (") + c.personSlugs.join(QStringLiteral(", ")) + QLatin1Char(')');
            out << line;
        }
    }
    out << QStringLiteral("## OPEN PROMISES") << orNone(promises, QStringLiteral("(none)"));
    return out.join(QLatin1Char('\n'));
}

} // namespace

MemoryStore::UpdateBase MemoryStore::updateBase() const
{
    return {root_, people_, projects_, promises_, scanned_ ? scanned_->promises : FileState{}};
}

MemoryStore::Written MemoryStore::writeUpdate(const UpdateBase &base, const LibrarianOps &ops,
                                              const CaptureRecord &record)
{
    Written written;
    Update update(base.root, base.people, base.projects, record);
    for (const auto &[kind, entries] : {std::pair{MemoryEntity::Kind::person, &ops.people},
                                        std::pair{MemoryEntity::Kind::project, &ops.projects}}) {
        for (const auto &entry : entries->value_or(QList<LibrarianOps::Entity>{})) {
            const QMutexLocker lock(&lockOf(FileKind::pages));
            update.upsert(kind, entry);
        }
    }
    written.complete = update.complete();
    written.touched = update.touched();

    // Promises: the new ones are appended and those the capture closed
    // ticked, in one rewrite of the file.
    const QList<LibrarianOps::Promise> promises = ops.promises.value_or(QList<LibrarianOps::Promise>{});
    QStringList closed = ops.closedPromises.value_or(QStringList{});
    closed.removeAll(QString());
    // The texts already there, so none is added twice: those of the loaded
    // list while it is this very file.
    QSet<QString> known;
    for (const PromiseItem &p : base.promises)
        known.insert(p.text.toLower());
    const QString promisesFile = base.root + QStringLiteral("/promises.md");
    {
        const QMutexLocker lock(&lockOf(FileKind::promises));
        const QFileInfo info(promisesFile);
        const bool existed = info.exists() || info.isSymLink();
        auto text = textForRewrite(promisesFile, QStringLiteral("# Promises\n\n"));
        if (!text) {
            if (!promises.isEmpty() || !closed.isEmpty())
                written.complete = false;
        } else {
            bool changed = false;
            if (existed && stateOf(promisesFile) != base.promisesState) {
                known.clear();
                for (const PromiseItem &p : loadPromises(promisesFile))
                    known.insert(p.text.toLower());
            }
            for (const auto &promise : promises) {
                const QString what = cleanPiece(promise.text, true);
                if (what.isEmpty() || known.contains(what.toLower()))
                    continue;
                known.insert(what.toLower());
                QStringList parts{what, update.personLink(promise.owner) + kArrow
                                            + update.personLink(promise.to.value_or(QString()))};
                const QString due = cleanPiece(promise.due.value_or(QString()));
                if (!due.isEmpty())
                    parts << QStringLiteral("due ") + due;
                parts << update.link().text() << update.day();
                while (text->startsWith(QLatin1Char('\n')) || text->startsWith(QLatin1Char('\r')))
                    text->remove(0, 1);
                while (text->endsWith(QLatin1Char('\n')) || text->endsWith(QLatin1Char('\r')))
                    text->chop(1);
                *text += QStringLiteral("\n- [ ] ") + parts.join(kSeparator) + QStringLiteral(" ^p-")
                         + newIdentifierSuffix() + QLatin1Char('\n');
                changed = true;
            }
            QByteArray bytes = text->toUtf8();
            if (existed) {
                for (const QString &id : std::as_const(closed)) {
                    if (!editLines(bytes, id, [](const QString &line) { return ticked(line, true); }, promisesFile)
                             .isEmpty())
                        changed = true;
                }
            }
            // A file that would not change is not written again; one that
            // does keeps its line breaks.
            if (!existed || changed) {
                if (writeFile(promisesFile, QString::fromUtf8(bytes)))
                    written.touched.insert(promisesFile);
                else if (!promises.isEmpty() || !closed.isEmpty())
                    written.complete = false;
            }
        }
    }

    QList<NewIdea> ideas;
    for (const auto &idea : ops.ideas.value_or(QList<LibrarianOps::Idea>{}))
        ideas.append({idea.hook, idea.angle.value_or(QString()), record});
    const QString ideasFile = base.root + QStringLiteral("/ideas.md");
    const auto added = addIdeasTo(ideasFile, ideas);
    if (!added)
        written.complete = false;
    else if (!added->isEmpty())
        written.touched.insert(ideasFile);
    return written;
}

bool MemoryStore::apply(const LibrarianOps &ops, const CaptureRecord &record)
{
    const Written written = writeUpdate(updateBase(), ops, record);
    refresh(scan(), written.touched, false);
    return written.complete;
}

QFuture<bool> MemoryStore::applyInBackground(const LibrarianOps &ops, const CaptureRecord &record)
{
    auto done = std::make_shared<QPromise<bool>>();
    done->start();
    QFuture<bool> future = done->future();
    // An update is matched against the pages the memory holds: while the
    // first read is still on its way, it waits for it.
    if (!isLoaded()) {
        auto *once = new QObject(this);
        connect(this, &MemoryStore::loaded, once, [this, once, ops, record, done] {
            once->deleteLater();
            startUpdate(ops, record, done);
        });
        return future;
    }
    startUpdate(ops, record, done);
    return future;
}

void MemoryStore::startUpdate(const LibrarianOps &ops, const CaptureRecord &record,
                              const std::shared_ptr<QPromise<bool>> &done)
{
    auto *watcher = new QFutureWatcher<Written>(this);
    connect(watcher, &QFutureWatcher<Written>::finished, this, [this, watcher, done] {
        watcher->deleteLater();
        const Written written = watcher->result();
        readBack(written.touched, [done, complete = written.complete] {
            done->addResult(complete);
            done->finish();
        });
    });
    // One pool thread: two updates never interleave.
    static QThreadPool *const updates = &Workers::lastingPool(1);
    watcher->setFuture(QtConcurrent::run(updates, [base = updateBase(), ops, record] {
        return writeUpdate(base, ops, record);
    }));
}

void MemoryStore::readBack(const QSet<QString> &touched, const std::function<void()> &then)
{
    // Every read from now on parses these files again, until one of them is
    // taken in: a read that another one overtook leaves them to the next.
    const quint64 mark = ++writesNoted_;
    for (const QString &path : touched)
        unreadWrites_.insert(path, mark);
    awaitReadBack(touched, then);
}

void MemoryStore::awaitReadBack(const QSet<QString> &touched, const std::function<void()> &then)
{
    readInBackground({}, [this, touched, then](bool) {
        for (const QString &path : touched) {
            if (unreadWrites_.contains(path)) {
                awaitReadBack(touched, then);  // overtaken by a read begun before: read again
                return;
            }
        }
        then();
    });
}
