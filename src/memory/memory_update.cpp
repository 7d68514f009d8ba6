#include "memory/memory_store.h"

#include "library/text_utils.h"
#include "memory/librarian_ops.h"

#include <QHash>
#include <QSet>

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

// One update drawn from one capture: what the page writes share.
class Update
{
public:
    Update(MemoryStore &store, const CaptureRecord &record)
        : store_(store)
        , day_(MemoryStore::day(record.meta.startedAt))
        , link_(WikiLink::capture(record))
        , addresses_(MemoryStore::attendeeEmails(record.meta))
    {
        for (const MemoryEntity &person : store.people())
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
        QString slug;
        if (entry.slug && store_.entity(kind, *entry.slug))
            slug = *entry.slug;
        else if (person && names_.contains(name.toLower()))
            slug = names_.value(name.toLower());
        else if (!person)
            slug = loadedProject(name);
        if (slug.isEmpty())
            slug = TextUtils::slugified(name);
        if (slug.isEmpty())
            return std::nullopt;

        const QString path = store_.pagePath(kind, slug);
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
        if (const auto loaded = store_.entity(MemoryEntity::Kind::person, *it))
            display = loaded->name;
        return WikiLink{QStringLiteral("people/") + *it, display}.text();
    }

private:
    QString loadedProject(const QString &name) const
    {
        for (const MemoryEntity &project : store_.projects()) {
            if (project.name.compare(name, Qt::CaseInsensitive) == 0)
                return project.id;
        }
        return {};
    }

    MemoryStore &store_;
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

QString MemoryStore::index(const IndexSource &source)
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

bool MemoryStore::apply(const LibrarianOps &ops, const CaptureRecord &record)
{
    Update update(*this, record);
    for (const auto &entry : ops.people.value_or(QList<LibrarianOps::Entity>{}))
        update.upsert(MemoryEntity::Kind::person, entry);
    for (const auto &entry : ops.projects.value_or(QList<LibrarianOps::Entity>{}))
        update.upsert(MemoryEntity::Kind::project, entry);
    bool complete = update.complete();

    const QList<LibrarianOps::Promise> promises = ops.promises.value_or(QList<LibrarianOps::Promise>{});
    // New promises are only appended: when the loaded list is this very
    // file, the new lines alone are parsed into it.
    const bool promisesLoaded = scanned_ && stateOf(promisesPath()) == scanned_->promises;
    bool promisesParsed = false;
    if (auto text = textForRewrite(promisesPath(), QStringLiteral("# Promises\n\n"))) {
        QSet<QString> known;
        for (const PromiseItem &p : promises_)
            known.insert(p.text.toLower());
        QList<PromiseItem> added;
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
            const QString line = QStringLiteral("- [ ] ") + parts.join(kSeparator) + QStringLiteral(" ^p-") + newIdentifierSuffix();
            *text += QLatin1Char('\n') + line + QLatin1Char('\n');
            if (const auto item = parsePromise(line))
                added.append(*item);
        }
        if (writeFile(promisesPath(), *text)) {
            if (promisesLoaded) {
                scanned_->promises = stateOf(promisesPath());
                if (!added.isEmpty())
                    setPromises(promises_ + added);
                promisesParsed = true;
            }
        } else if (!promises.isEmpty()) {
            complete = false;
        }
    } else if (!promises.isEmpty()) {
        complete = false;
    }

    for (const QString &id : ops.closedPromises.value_or(QStringList{})) {
        if (!id.isEmpty() && !setPromise(id, true))
            complete = false;
    }

    QList<NewIdea> ideas;
    for (const auto &idea : ops.ideas.value_or(QList<LibrarianOps::Idea>{}))
        ideas.append({idea.hook, idea.angle.value_or(QString()), record});
    if (!addIdeas(ideas))
        complete = false;

    QSet<QString> touched = update.touched();
    if (!promisesParsed)
        touched.insert(promisesPath());
    refresh(scan(), touched, false);
    return complete;
}
