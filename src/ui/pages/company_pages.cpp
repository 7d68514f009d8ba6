/*
 * Builds the rows shown for one company, for the list of people and for the list of companies. On
 * the company page a memory change or a new domain leads to invalidate(), which hands copies of
 * the store's lists to a worker; the gathered records, loops and people end up in lists_, and
 * `changed` then rebuilds rows_ and people_ from there. The two indexes have no such middle step:
 * the store's signals rebuild their rows directly. The rowsOf() functions are static and take
 * their data as arguments, so they need no model member while they run.
 */
#include "ui/pages/company_pages.h"

#include "library/context_library.h"
#include "library/memory_clock.h"
#include "memory/memory_store.h"
#include "ui/core/ask_types.h"
#include "ui/pages/kit_rows.h"
#include "ui/pages/memory_pages.h"
#include "ui/pages/page_rows.h"
#include "ui/pages/person_page.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {
const QString separator = QStringLiteral(" · ");

// Only exactly 1 takes the singular, so zero reads "0 meetings".
QString counted(qsizetype n, const QString &one, const QString &many)
{
    return n == 1 ? QStringLiteral("1 ") + one : QString::number(n) + QLatin1Char(' ') + many;
}

// Every word with its first letter in upper case and the rest in lower case.
QString capitalised(const QString &text)
{
    // Lower-cased first, so the loop only has to raise the word starts: "ACME corp" becomes "Acme
    // Corp".
    QString out = text.toLower();
    bool start = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isLetterOrNumber()) {
            // A digit also uses up the start of a word, so "3com" stays "3com", while "foo-bar"
            // becomes "Foo-Bar" because the hyphen opens a new word.
            if (start)
                out[i] = c.toUpper();
            start = false;
        } else {
            start = true;
        }
    }
    return out;
}

// Asks the store on each call, so it serves the one-argument line() only; rowsOf() on the worker
// uses a prepared hash of names instead. A slug without a page is shown as it is.
QString personName(const QString &slug)
{
    const auto person = MemoryStore::shared().entity(MemoryEntity::Kind::person, slug);
    return person ? person->name : slug;
}
} // namespace

// --- Company page ------------------------------------------------------------------

CompanyPageModel::CompanyPageModel(QObject *parent)
    : QObject(parent)
{
    // Both models are members that also get a parent. They are destroyed before the QObject base
    // deletes its children and leave the child list as they go, so they are not deleted twice.
    rows_.setParent(this);
    people_.setParent(this);
    // Slots run in the order of these connections. `changed` also sets off peopleChanged, but not
    // the other way round, so showMorePeople() can renew the people alone without rebuilding loops
    // and meetings.
    connect(this, &CompanyPageModel::changed, this, &CompanyPageModel::updateRows);
    connect(this, &CompanyPageModel::changed, this, &CompanyPageModel::peopleChanged);
    connect(this, &CompanyPageModel::peopleChanged, this, &CompanyPageModel::updatePeople);
    MemoryPages::follow(this, [this] { invalidate(); });
}

void CompanyPageModel::updateRows()
{
    // The snapshot is taken before the work is handed over, so the lambda reads neither lists_ nor
    // the store's company.
    rows_.refresh([shown = lists_.shown(name())] { return rowsOf(shown); });
}

QList<PageRows::Row> CompanyPageModel::rowsOf(const PageShown &shown)
{
    // The section titles are there from the start. Until the lists are loaded a section stands
    // without rows, and the "empty" text comes only once it is known to be true. The two texts
    // have different keys, as both can be present at once.
    QList<PageRows::Row> rows{PageRows::section(QStringLiteral("Open loops"))};
    if (const QVariantList loops = shown.loopRows(false); !loops.isEmpty())
        PageRows::items(rows, QStringLiteral("loop"), loops);
    else if (shown.loaded)
        rows << PageRows::text(QStringLiteral("empty"), QStringLiteral("loops empty"),
                               QStringLiteral("Nothing open with ") + shown.name + QLatin1Char('.'));
    rows << PageRows::section(QStringLiteral("Meetings"));
    if (const QVariantList meetings = meetingRows(shown); !meetings.isEmpty())
        PageRows::items(rows, QStringLiteral("capture"), meetings);
    else if (shown.loaded)  // not while they come
        rows << PageRows::text(QStringLiteral("empty"), QStringLiteral("meetings empty"),
                               QStringLiteral("Meetings with ") + shown.name + QStringLiteral(" show up here."));
    return rows;
}

void CompanyPageModel::invalidate()
{
    // Read once, so that the people and the capture ids come from the same state of the company.
    const Company shown = company();
    lists_.refresh(
        this, !shown.personSlugs.isEmpty() || !shown.captureIDs.isEmpty(),
        [people = shown.personSlugs, ids = shown.captureIDs, captures = ContextLibrary::shared().captures(),
         promises = MemoryStore::shared().promises(), everyone = MemoryStore::shared().people(),
         now = MemoryClock::now()] {
            // Everything used here was copied in by the capture list, the clock included.
            // loopsOf() also fills lists.dues, so the due phrases travel with the loops they
            // belong to.
            PageListsData lists;
            lists.records = recordsOf(ids, captures);
            lists.loops = loopsOf(people, promises, now, lists.dues);
            lists.people = peopleOf(people, everyone);
            return lists;
        },
        [this] { emit changed(); });
}

QList<CaptureRecord> CompanyPageModel::recordsOf(const QStringList &ids, const CaptureList &captures)
{
    QHash<QString, qsizetype> order;
    for (const QString &id : ids) {
        // A repeated id keeps its first place: a, b, a gives a = 0 and b = 1. The hash size is
        // therefore the number of different ids.
        if (!order.contains(id))
            order.insert(id, order.size());
    }
    QList<std::pair<qsizetype, const CaptureRecord *>> found;
    for (const CaptureRecord &record : captures) {
        // Ends the walk as soon as each different id has its record, and at once when there are no
        // ids. This counts on an id occurring once in `captures`; a second record with the same id
        // would use up a place.
        if (found.size() == order.size())
            break;
        // Only pointers are collected and sorted; the records are copied once, at the end.
        // `captures` must stay unchanged until then.
        if (const auto at = order.constFind(record.id()); at != order.cend())
            found.append({*at, &record});
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<CaptureRecord> records;
    records.reserve(found.size());
    for (const auto &entry : std::as_const(found))
        records << *entry.second;
    return records;
}

void CompanyPageModel::setDomain(const QString &domain)
{
    if (domain == domain_)
        return;
    domain_ = domain;
    // A new company starts with one page of people again, however far the last one was opened. The
    // old lists are dropped before the new gathering starts, so they do not stand under the new
    // name.
    shownPeople_ = peoplePage;
    lists_.forget();
    invalidate();
}

Company CompanyPageModel::fallback(const QString &domain)
{
    return Company{domain.toLower(), capitalised(MemoryStore::label(domain)), {}, {}};
}

Company CompanyPageModel::company() const
{
    // The argument of value_or() is worked out in any case, so the fallback is built even when the
    // memory knows the domain.
    return MemoryStore::shared().company(domain_).value_or(fallback(domain_));
}

QList<CaptureRecord> CompanyPageModel::records() const
{
    return lists_.get().records;
}

QString CompanyPageModel::countLine(const Company &company)
{
    return counted(company.captureIDs.size(), QStringLiteral("meeting"), QStringLiteral("meetings")) + separator
           + counted(company.personSlugs.size(), QStringLiteral("person"), QStringLiteral("people"));
}

QString CompanyPageModel::metaLine() const
{
    // The oldest meeting found: the last of the ids that has a record,
    // looked up from the end rather than every meeting read.
    const Company shown = company();
    QString line = countLine(shown);
    for (auto id = shown.captureIDs.crbegin(); id != shown.captureIDs.crend(); ++id) {
        // Relies on the ids running from newest to oldest. With ids c, b, a and no record for a,
        // the date is that of b; with no record at all the line keeps just its counts.
        if (const auto record = ContextLibrary::shared().record(*id)) {
            line += QStringLiteral(" · since ")
                    + QLocale().toString(record->meta.startedAt.toLocalTime().date(), QStringLiteral("MMM d"));
            break;
        }
    }
    return line;
}

QList<MemoryEntity> CompanyPageModel::peopleOf(const QStringList &slugs, const QList<MemoryEntity> &everyone)
{
    // One pass over the people: a look-up of each walked them all once per slug.
    QHash<QString, qsizetype> at;
    // Walks backwards because insert() replaces: with pages of one slug at 5 and 2, the 2 is
    // written last and stays.
    for (qsizetype i = everyone.size() - 1; i >= 0; --i)
        at.insert(everyone.at(i).id, i);  // the first page of a slug, as entity() finds it
    QList<MemoryEntity> found;
    found.reserve(slugs.size());
    for (const QString &slug : slugs) {
        if (const auto page = at.constFind(slug); page != at.cend()) {
            found << everyone.at(*page);
        } else {
            // Keeps the result as long as `slugs`, so the chips agree with hiddenPeople(), which
            // counts the company's slugs and not the pages found.
            MemoryEntity unknown;
            unknown.id = slug;
            unknown.name = slug;
            found << unknown;
        }
    }
    return found;
}

void CompanyPageModel::updatePeople()
{
    // shownPeople_ grows by whole pages and may pass the end of the list; mid() then gives what
    // there is. With 30 people, a limit of 48 yields 30 chips.
    people_.refresh([people = lists_.get().people, shown = shownPeople_] {
        QList<KeyedRowsModel::Row> chips;
        for (const MemoryEntity &person : people.mid(0, shown))
            chips.append({person.id, {{QStringLiteral("slug"), person.id}, {QStringLiteral("name"), person.name}}});
        return chips;
    });
}

int CompanyPageModel::hiddenPeople() const
{
    // Held at zero because the limit can be past the end: 30 people with a limit of 48 would give
    // -18.
    return std::max(0, int(company().personSlugs.size()) - shownPeople_);
}

QString CompanyPageModel::morePeople() const
{
    // Names what the next press adds, not all that is hidden: 60 people give "Show 24 more
    // people", then "Show 12 more people", then an empty text.
    const int next = std::min(hiddenPeople(), int(peoplePage));
    if (next == 0)
        return {};
    return next == 1 ? QStringLiteral("Show 1 more person")
                     : QStringLiteral("Show ") + QString::number(next) + QStringLiteral(" more people");
}

void CompanyPageModel::showMorePeople()
{
    // Without this the limit would keep growing with nothing hidden, and people added later would
    // appear beyond the usual page.
    if (hiddenPeople() == 0)
        return;
    shownPeople_ += peoplePage;
    emit peopleChanged();
}

QString CompanyPageModel::scope() const
{
    return AskScope::company(company().domain).token();
}

QVariantList CompanyPageModel::chips() const
{
    return PeopleKit::engineChips(PeopleKit::engines(AskScope::company(company().domain), 3));
}

QList<PromiseItem> CompanyPageModel::openLoops() const
{
    return lists_.get().loops;
}

QList<PromiseItem> CompanyPageModel::loopsOf(const QStringList &people, const PromiseList &promises,
                                             const QDateTime &now, MemoryStore::DueMemo &memo)
{
    const QSet<QString> members(people.begin(), people.end());
    const auto involved = [&members](const PromiseItem &promise) {
        // Owner and recipient are scanned as one text, with a space to keep them apart. "people/"
        // is 7 characters, so "people/ana" is looked up as "ana". The first match returns, so a
        // promise between two members is listed once.
        for (const WikiLink &link : WikiLink::all(promise.owner + QLatin1Char(' ') + promise.recipient))
            if (link.target.startsWith(QStringLiteral("people/")) && members.contains(link.target.mid(7)))
                return true;
        return false;
    };
    QList<PromiseItem> loops;
    // The entries carry an index into `promises`, so it has to be the same list that was ranked.
    // Appending in turn keeps the ranked order.
    for (const MemoryStore::DueEntry &entry : MemoryStore::rankDue(promises, now.toLocalTime().date(), memo, involved))
        loops << promises.at(entry.index);
    return loops;
}

QString CompanyPageModel::loopsEmpty() const
{
    // Empty until the lists are in, so the page does not say that nothing is open while the worker
    // is still looking.
    if (!lists_.loaded())
        return {};
    return QStringLiteral("Nothing open with ") + name() + QLatin1Char('.');
}

QString CompanyPageModel::subtitle(const CaptureRecord &record)
{
    QStringList parts;
    // Absent attendees become an empty list and so an empty text. Parts without text are left out,
    // so no separator stands at either end.
    const QString attendees = record.meta.attendees.value_or(QStringList()).join(QStringLiteral(", "));
    if (!attendees.isEmpty())
        parts << attendees;
    if (const auto length = PeopleKit::minutes(record))
        parts << *length;
    return parts.join(separator);
}

QVariantList CompanyPageModel::meetingRows(const PageShown &shown)
{
    QVariantList rows;
    // Each row uses the time and engine of the snapshot, so the day words agree within one build.
    for (const CaptureRecord &record : shown.lists.records)
        rows << PeopleKit::captureRow(record, subtitle(record), PeopleKit::DateStyle::dayWord, shown.now, shown.notesEngine);
    return rows;
}

QString CompanyPageModel::meetingsEmpty() const
{
    return QStringLiteral("Meetings with ") + name() + QStringLiteral(" show up here.");
}

// --- People index ------------------------------------------------------------------

PeopleIndexModel::PeopleIndexModel(QObject *parent)
    : QObject(parent)
{
    rows_.setParent(this);
    auto &store = MemoryStore::shared();
    // The rows draw on all three lists: names from the people, loop counts from the promises and
    // company names from the companies. The subtitle needs the people alone, which is why
    // `changed` hangs on that one signal.
    for (auto signal : {&MemoryStore::peopleChanged, &MemoryStore::promisesChanged, &MemoryStore::companiesChanged})
        connect(&store, signal, this, &PeopleIndexModel::refresh);
    connect(&store, &MemoryStore::peopleChanged, this, &PeopleIndexModel::changed);
    // The signals tell of later changes only; this fills the first rows.
    refresh();
}

void PeopleIndexModel::refresh()
{
    const auto &store = MemoryStore::shared();
    rows_.refresh([people = store.people(), promises = store.promises(), companies = store.companies()] {
        return rowsOf(people, promises, companies);
    });
}

QString PeopleIndexModel::subtitle() const
{
    const auto count = MemoryStore::shared().people().size();
    return count == 0 ? QString() : QString::number(count) + QStringLiteral(" from your meetings and notes");
}

QString PeopleIndexModel::line(const MemoryEntity &person, const std::optional<Company> &company)
{
    QStringList parts;
    // The derived company goes before the one written on the person's page. Role "Designer" with
    // company "Acme" gives "Designer · Acme"; an empty part is skipped.
    for (const QString &part : {person.role, company ? company->name : person.company}) {
        if (!part.isEmpty())
            parts << part;
    }
    if (!parts.isEmpty())
        return parts.join(separator);
    // Reached only with neither role nor company. The test for empty must come first, as first()
    // needs an element.
    return person.about.isEmpty() ? QString() : WikiLink::plain(person.about.first());
}

QList<KeyedRowsModel::Row> PeopleIndexModel::rowsOf(const QList<MemoryEntity> &people,
                                                    const PromiseList &promises, const QList<Company> &companies)
{
    // One pass over the promises and one over the companies, rather than
    // one per person.
    QHash<QString, qsizetype> open;
    for (const PromiseItem &promise : promises) {
        if (promise.done)
            continue;
        const QStringList slugs = promise.involvesSlugs();
        // The set makes a promise count once for a person it names twice. A slug not yet in `open`
        // starts from 0.
        for (const QString &slug : QSet<QString>(slugs.cbegin(), slugs.cend()))
            ++open[slug];
    }
    QHash<QString, qsizetype> companyOf;
    for (qsizetype i = 0; i < companies.size(); ++i) {
        // value() returns the index already stored, or i if there is none, so the first company to
        // list a person wins: one listed by companies 0 and 2 stays with 0.
        for (const QString &slug : companies.at(i).personSlugs)
            companyOf.insert(slug, companyOf.value(slug, i));
    }
    QList<KeyedRowsModel::Row> rows;
    rows.reserve(people.size());
    for (const MemoryEntity &person : people) {
        // Somebody without open promises is not in the hash and gets 0, which leaves the loops
        // text empty instead of "0 open loops".
        const qsizetype loops = open.value(person.id);
        const auto company = companyOf.constFind(person.id);
        rows.append({person.id,
                     {{QStringLiteral("slug"), person.id},
                      {QStringLiteral("name"), person.name},
                      {QStringLiteral("subtitle"),
                       line(person, company == companyOf.cend() ? std::nullopt : std::optional(companies.at(*company)))},
                      {QStringLiteral("loops"),
                       loops == 0 ? QString() : counted(loops, QStringLiteral("open loop"), QStringLiteral("open loops"))},
                      {QStringLiteral("lastSeen"),
                       person.lastSeen.isEmpty() ? QString() : PersonPageModel::dayText(person.lastSeen)}}});
    }
    return rows;
}

// --- Companies index ---------------------------------------------------------------

CompaniesIndexModel::CompaniesIndexModel(QObject *parent)
    : QObject(parent)
{
    rows_.setParent(this);
    auto &store = MemoryStore::shared();
    // People are followed too because their names are part of each company's line; promises play
    // no part in these rows.
    for (auto signal : {&MemoryStore::peopleChanged, &MemoryStore::companiesChanged})
        connect(&store, signal, this, &CompaniesIndexModel::refresh);
    refresh();
}

void CompaniesIndexModel::refresh()
{
    const auto &store = MemoryStore::shared();
    rows_.refresh([companies = store.companies(), people = store.people()] { return rowsOf(companies, people); });
}

QString CompaniesIndexModel::line(const Company &company)
{
    return line(company, personName);
}

QString CompaniesIndexModel::line(const Company &company, const std::function<QString(const QString &)> &name)
{
    const QString meetings = counted(company.captureIDs.size(), QStringLiteral("meeting"), QStringLiteral("meetings"));
    QStringList names;
    // Three names at most, the rest as a number: two meetings and five people give "2 meetings ·
    // Ana, Ben, Cara +2".
    for (const QString &slug : company.personSlugs.mid(0, 3))
        names << name(slug);
    if (names.isEmpty())
        return meetings;
    QString line = meetings + separator + names.join(QStringLiteral(", "));
    if (company.personSlugs.size() > 3)
        line += QStringLiteral(" +") + QString::number(company.personSlugs.size() - 3);
    return line;
}

QList<KeyedRowsModel::Row> CompaniesIndexModel::rowsOf(const QList<Company> &companies,
                                                       const QList<MemoryEntity> &people)
{
    QHash<QString, QString> names;
    for (const MemoryEntity &person : people)
        names.insert(person.id, person.name);
    // Falls back to the slug as personName() does, but without the store. It holds `names` by
    // reference, so it must not outlive this call.
    const auto name = [&names](const QString &slug) { return names.value(slug, slug); };
    QList<KeyedRowsModel::Row> rows;
    for (const Company &company : companies)
        rows.append({company.domain,
                     {{QStringLiteral("domain"), company.domain},
                      {QStringLiteral("name"), company.name},
                      {QStringLiteral("subtitle"), line(company, name)}}});
    return rows;
}

