/*
 * Derives companies from the e-mail domains of people pages and capture attendees, and finds the
 * address that fits a person's name. buildCompanies() works from its arguments alone: it fills a
 * CompanyMap from the people pages, then the captures, then the timelines, and afterwards sorts
 * and names what it found. That order matters, because the first company a person is placed at
 * sticks. updateCompanies() decides whether a build is due and runs it at once or on a worker;
 * setCompanies() then swaps in the list with its lookup tables and signals. The e-mail lookups at
 * the end are independent of the company list.
 */
#include "memory/memory_store.h"

#include "library/capture_index.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "library/text_utils.h"
#include "library/workers.h"

#include <QCollator>
#include <QHash>
#include <QRegularExpression>
#include <QFutureWatcher>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <limits>

namespace {

// Invitations from the calendar service carry addresses of this host; they
// stand for calendars and rooms, not for people of a company.
const QString kCalendarHost = QStringLiteral("calendar.google.com");

std::optional<QString> companyDomainExcluding(const QString &address, const QStringList &own)
{
    const QString clean = TextUtils::trimSet(address.toLower(), QStringLiteral(" \t<>\"'"));
    const qsizetype at = clean.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return std::nullopt;
    const QString local = clean.left(at);
    const QString domain = clean.mid(at + 1);
    // Matching by contains() also catches subdomains of the calendar host. A domain without a dot,
    // such as a local machine name, is no company.
    if (!domain.contains(QLatin1Char('.')) || domain.contains(kCalendarHost)
        || local.startsWith(QLatin1String("noreply")) || local.startsWith(QLatin1String("no-reply")))
        return std::nullopt;
    const QString registrable = MemoryStore::registrable(domain);
    static const QSet<QString> freeMail = [] {
        const QStringList labels = MemoryStore::freeMailLabels();
        return QSet<QString>(labels.begin(), labels.end());
    }();
    // Only the label is compared, so the single entry "yahoo" covers yahoo.com, yahoo.fr and
    // yahoo.co.uk alike.
    if (freeMail.contains(MemoryStore::label(registrable)))
        return std::nullopt;
    if (own.contains(registrable))
        return std::nullopt;
    return registrable;
}

// Lower-case letters and digits only, so that spellings can be compared: "Acme-Labs GmbH" becomes
// "acmelabsgmbh". Text made of punctuation alone gives an empty string, which callers must check
// for.
QString reduced(const QString &text)
{
    QString out;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber())
            out += c;
    }
    return out;
}

// A list in first-seen order with a set beside it, so that adding stays
// cheap for a domain met in thousands of captures.
struct OrderedSet
{
    // Both members hold the same values; append through add() alone, or the set no longer guards
    // the list against duplicates.
    QStringList list;
    QSet<QString> seen;
    void add(const QString &value)
    {
        if (!seen.contains(value)) {
            seen.insert(value);
            list.append(value);
        }
    }
};

// The company domains in the order they were first met, with the people
// placed at each and the meetings held with each.
struct CompanyMap
{
    explicit CompanyMap(const QStringList &own) : own(own) {}

    // A reference, not a copy: the list given must outlive the map. The cached domains also depend
    // on it, so one map serves one list of own domains.
    const QStringList &own;
    OrderedSet domains;
    QHash<QString, QStringList> peopleAt;
    QHash<QString, OrderedSet> meetingsAt;
    // Slugs already given a company, across all domains. It keeps a person out of a second
    // peopleAt list.
    QSet<QString> placed;
    // Addresses repeat across thousands of captures: each is worked out once.
    QHash<QString, std::optional<QString>> domainCache;

    std::optional<QString> domainOf(const QString &address)
    {
        // A rejected address is cached as well, as an empty optional, so free-mail and no-reply
        // addresses are not taken apart again. The key is the address as written; another casing
        // gets its own entry with the same result.
        auto it = domainCache.constFind(address);
        if (it == domainCache.constEnd())
            it = domainCache.insert(address, companyDomainExcluding(address, own));
        return *it;
    }
    // A person belongs to the first company they are met at.
    void place(const QString &slug, const QString &domain)
    {
        if (placed.contains(slug))
            return;
        placed.insert(slug);
        // Registering the domain here lets a company appear through its people alone, without any
        // meeting.
        domains.add(domain);
        peopleAt[domain].append(slug);
    }
    void addMeeting(const QString &domain, const QString &captureID)
    {
        // A domain met only in meetings is listed too, even if nobody is placed there. Two
        // attendees of one company add the capture once, since meetingsAt holds ordered sets.
        domains.add(domain);
        meetingsAt[domain].add(captureID);
    }
    // A capture's attendee addresses make it a meeting with their companies
    // and place the people they belong to; `named` (attendee name to
    // address) places the people known by name.
    void addCapture(const CaptureRecord &capture, const QMap<QString, QString> &named,
                    const QHash<QString, QString> &slugByName, const QHash<QString, QString> &slugByAddress)
    {
        for (const QString &address : capture.meta.attendeeEmails.value_or(QStringList{})) {
            const auto domain = domainOf(address);
            if (!domain)
                continue;
            // The meeting is recorded before the address is matched to a page, so unknown
            // attendees still count for their company.
            addMeeting(*domain, capture.id());
            const auto slug = slugByAddress.constFind(address.toLower());
            if (slug != slugByAddress.constEnd())
                place(*slug, *domain);
        }
        for (auto it = named.constBegin(); it != named.constEnd(); ++it) {
            // Keys with an "@" are the entries attendeeEmails() adds to map an address to itself;
            // the loop above has dealt with those. The remaining names only place people, as the
            // meeting was already added through the same addresses.
            if (it.key().contains(QLatin1Char('@')))
                continue;
            const auto slug = slugByName.constFind(it.key());
            if (slug == slugByName.constEnd())
                continue;
            if (const auto domain = domainOf(it.value()))
                place(*slug, *domain);
        }
    }
    // The meetings in the timelines of the people placed at each company.
    void addTimelineMeetings(const QHash<QString, const MemoryEntity *> &bySlug, const CaptureIndex &captures)
    {
        // Runs over the domain list itself, so nothing in the loop may add a domain. It needs
        // every person placed beforehand, because it reads peopleAt.
        for (const QString &domain : std::as_const(domains.list)) {
            for (const QString &slug : peopleAt.value(domain)) {
                const MemoryEntity *person = bySlug.value(slug);
                if (!person)
                    continue;
                for (const TimelineEntry::CaptureLink &link : TimelineEntry::firstPerCapture(person->timeline)) {
                    const CaptureRecord *capture = captures.find(link.captureID);
                    // Links to captures that are gone or are not meetings are skipped. This pass
                    // finds meetings whose captures list no address for the person.
                    if (capture && capture->meta.kind == CaptureKind::meeting)
                        meetingsAt[domain].add(link.captureID);
                }
            }
        }
    }
};

// The place of each key's first occurrence in a list.
template<typename List, typename Key>
QHash<QString, qsizetype> firstPositions(const List &list, Key key)
{
    // For the keys a, b, a the result is a = 0 and b = 1. It saves a search through the list for
    // each comparison while sorting.
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString k = key(list.at(i));
        if (!positions.contains(k))
            positions.insert(k, i);
    }
    return positions;
}

} // namespace

// Bare labels without an ending, in lower case, as label() returns them.
QStringList MemoryStore::freeMailLabels()
{
    return {QStringLiteral("gmail"), QStringLiteral("googlemail"), QStringLiteral("outlook"),
            QStringLiteral("hotmail"), QStringLiteral("live"), QStringLiteral("msn"),
            QStringLiteral("icloud"), QStringLiteral("me"), QStringLiteral("mac"),
            QStringLiteral("yahoo"), QStringLiteral("ymail"), QStringLiteral("aol"),
            QStringLiteral("proton"), QStringLiteral("protonmail"), QStringLiteral("pm"),
            QStringLiteral("gmx"), QStringLiteral("mail")};
}

// Reads the own domains from the settings on each call; for many addresses, CompanyMap takes them
// once and caches the results.
std::optional<QString> MemoryStore::companyDomain(const QString &address)
{
    return companyDomainExcluding(address, ownDomains());
}

// Reduces a host to the part an organisation registers, by a short rule rather than a full suffix
// list. "mail.acme.com" gives "acme.com" and "mail.acme.co.uk" gives "acme.co.uk". A name with
// fewer than two labels comes back in lower case only.
QString MemoryStore::registrable(const QString &domain)
{
    static const QSet<QString> secondLevel = {QStringLiteral("co"),  QStringLiteral("com"), QStringLiteral("org"),
                                              QStringLiteral("net"), QStringLiteral("ac"),  QStringLiteral("gov"),
                                              QStringLiteral("edu"), QStringLiteral("ne"),  QStringLiteral("or")};
    const QString lower = domain.toLower();
    const QStringList labels = lower.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.size() < 2)
        return lower;
    const qsizetype n = labels.size();
    // Three labels are kept when a generic one stands before a two-letter ending. At least three
    // must exist, so "co.uk" alone stays as it is and n - 3 never goes below zero.
    const bool countryUnderGeneric = n >= 3 && secondLevel.contains(labels.at(n - 2)) && labels.at(n - 1).size() == 2;
    return labels.mid(countryUnderGeneric ? n - 3 : n - 2).join(QLatin1Char('.'));
}

// The first label of the registrable domain: "shop.acme.co.uk" gives "acme". Input without any
// label is returned unchanged.
QString MemoryStore::label(const QString &domain)
{
    const QStringList labels = registrable(domain).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return labels.isEmpty() ? domain : labels.first();
}

QStringList MemoryStore::ownDomains()
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    QStringList domains;
    for (const QString &address : Settings::shared().string(QStringLiteral("ownEmail")).split(separators, Qt::SkipEmptyParts)) {
        const QStringList pieces = address.split(QLatin1Char('@'), Qt::SkipEmptyParts);
        const QString domain = registrable(pieces.isEmpty() ? address : pieces.last());
        if (!domain.isEmpty() && !domains.contains(domain))
            domains << domain;
    }
    return domains;
}

// Touches no member of the store, which is what lets updateCompanies() run it on a worker. bySlug
// points into `people`, so that list must stay unchanged until the build returns.
QList<Company> MemoryStore::buildCompanies(const CaptureList &captures, const QList<MemoryEntity> &people,
                                           const QStringList &own)
{
    CompanyMap map(own);
    QHash<QString, const MemoryEntity *> bySlug;  // first page of each slug
    QHash<QString, QString> slugByName;
    QHash<QString, QString> slugByAddress;
    for (const auto &person : people) {
        if (!bySlug.contains(person.id))
            bySlug.insert(person.id, &person);
        // A later page with the same name or address replaces the earlier one here, whereas bySlug
        // keeps the first page of a slug.
        slugByName.insert(person.name.toLower(), person.id);
        for (const QString &address : person.emails)
            slugByAddress.insert(address, person.id);
        for (const QString &address : person.emails) {
            // The first address with a company domain decides: a free-mail address followed by one
            // at acme.com places the person at acme.com. As this happens before the captures are
            // read, a page's own address outranks what a meeting suggests.
            if (const auto domain = map.domainOf(address)) {
                map.place(person.id, *domain);
                break;
            }
        }
    }
    const CaptureIndex capturesById(captures);
    for (const auto &capture : captures) {
        // Attendee addresses count for every kind except prep and session, while a timeline link
        // counts only for kind meeting.
        if (capture.meta.kind != CaptureKind::prep && capture.meta.kind != CaptureKind::session)
            map.addCapture(capture, attendeeEmails(capture.meta), slugByName, slugByAddress);
    }
    map.addTimelineMeetings(bySlug, capturesById);

    const auto personPosition = firstPositions(people, [](const MemoryEntity &p) { return p.id; });
    // Stands for "not in the list", so unknown slugs and captures sort behind all known ones.
    constexpr qsizetype last = std::numeric_limits<qsizetype>::max();
    const auto personAt = [&](const QString &slug) { return personPosition.value(slug, last); };
    const auto captureAt = [&](const QString &id) {
        const qsizetype at = capturesById.placeOf(id);
        return at < 0 ? last : at;
    };
    // Takes the list by value and returns it sorted. Entries that share a position, as unknown
    // ones do, keep their first-seen order.
    const auto byPosition = [](QStringList list, const auto &positionOf) {
        std::stable_sort(list.begin(), list.end(),
                         [&](const QString &a, const QString &b) { return positionOf(a) < positionOf(b); });
        return list;
    };
    QList<Company> companies;
    for (const QString &domain : std::as_const(map.domains.list)) {
        Company company;
        company.domain = domain;
        company.personSlugs = byPosition(map.peopleAt.value(domain), personAt);
        company.captureIDs = byPosition(map.meetingsAt.value(domain).list, captureAt);
        // The slugs are already sorted here, so the earliest person in `people` with a fitting
        // company name decides the spelling.
        company.name = companyName(domain, company.personSlugs, bySlug);
        companies.append(std::move(company));
    }

    // The company of the newest meeting first, then by name.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Relies on captureIDs being sorted and on `captures` running from newest to oldest: the first
    // ID is then the latest meeting. Companies at places 3, 0 and none come out as 0, 3, none.
    const auto newest = [&](const Company &c) {
        return c.captureIDs.isEmpty() ? last : captureAt(c.captureIDs.first());
    };
    std::stable_sort(companies.begin(), companies.end(), [&](const Company &a, const Company &b) {
        const qsizetype pa = newest(a);
        const qsizetype pb = newest(b);
        if (pa != pb)
            return pa < pb;
        return collator.compare(a.name, b.name) < 0;
    });
    return companies;
}

// Prefers a spelling from the people's pages and falls back to the domain. For "acme-labs.com" the
// key is "acmelabs"; a page saying "Acme Labs GmbH" contains it and supplies the name, otherwise
// the result is "Acme Labs".
QString MemoryStore::companyName(const QString &domain, const QStringList &slugs,
                                 const QHash<QString, const MemoryEntity *> &people)
{
    const QString domainLabel = label(domain);
    const QString key = reduced(domainLabel);
    for (const QString &slug : slugs) {
        const MemoryEntity *person = people.value(slug);
        const QString written = TextUtils::trimBlanks(WikiLink::plain(person ? person->company : QString()));
        const QString reducedWritten = reduced(written);
        // Both empty checks are needed: every string contains the empty one, so a person without a
        // company would otherwise match and give a blank name.
        if (!key.isEmpty() && !reducedWritten.isEmpty()
            && (key.contains(reducedWritten) || reducedWritten.contains(key)))
            return written;
    }
    QStringList pieces;
    for (QString piece : domainLabel.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts)) {
        // Empty parts were skipped by the split, so a first character exists.
        piece[0] = piece.at(0).toUpper();
        pieces.append(piece);
    }
    return pieces.join(QLatin1Char(' '));
}

void MemoryStore::reloadCompanies(bool force)
{
    updateCompanies(force, true);
}

void MemoryStore::updateCompanies(bool rebuild, bool now)
{
    // The poll asks at every tick: with the captures and the own domain as
    // they were, nothing needs a look. A build that finds the same companies
    // changes nothing and signals nothing.
    const QStringList own = ownDomains();
    // Without a library to report changes, capturesChanged_ proves nothing, so such a store builds
    // every time.
    if (!rebuild && library_ && !capturesChanged_ && own == companiesOwn_)
        return;
    // Cleared before the captures are read, not when the build ends, so a change reported during a
    // background build still leads to another one.
    capturesChanged_ = false;
    companiesOwn_ = own;
    const CaptureList captures = ContextLibrary::shared().captures();
    // Only the newest build may land.
    const quint64 generation = ++companiesGeneration_;
    // The generation was raised for this path too: if build 4 is still on the worker and this one
    // is 5, the result of 4 is dropped when it arrives.
    if (now) {
        setCompanies(buildCompanies(captures, people_, own));
        return;
    }
    // A big library takes a while: built on a worker from copies of the
    // lists, taken in on this thread.
    auto *watcher = new QFutureWatcher<QList<Company>>(this);
    // Connected before setFuture(), so even a build that ends at once is noticed. With the store
    // as context, the slot runs on its thread and not at all once the store is gone.
    connect(watcher, &QFutureWatcher<QList<Company>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == companiesGeneration_)
            setCompanies(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [captures, people = people_, own] { return buildCompanies(captures, people, own); }));
}

// The two tables hold positions in companies_, so list and tables must be replaced together.
void MemoryStore::setCompanies(QList<Company> built)
{
    if (built != companies_) {
        companies_ = std::move(built);
        companyAt_.clear();
        companyOfPerson_.clear();
        for (qsizetype i = 0; i < companies_.size(); ++i) {
            const Company &company = companies_.at(i);
            if (!companyAt_.contains(company.domain))
                companyAt_.insert(company.domain, i);
            for (const QString &slug : company.personSlugs)
                if (!companyOfPerson_.contains(slug))
                    companyOfPerson_.insert(slug, i);
        }
        // Emitted last, so that a slot calling company() or companyForPerson() finds the tables
        // matching the new list.
        emit companiesChanged();
    }
}

// The keys are registrable domains in lower case. The argument is lowered but not reduced, so
// "mail.acme.com" does not find "acme.com".
std::optional<Company> MemoryStore::company(const QString &domain) const
{
    if (const auto it = companyAt_.constFind(domain.toLower()); it != companyAt_.cend())
        return companies_.at(*it);
    return std::nullopt;
}

std::optional<Company> MemoryStore::companyForPerson(const QString &slug) const
{
    if (const auto it = companyOfPerson_.constFind(slug); it != companyOfPerson_.cend())
        return companies_.at(*it);
    return std::nullopt;
}

// --- E-mail lookups ----------------------------------------------------------------

namespace {
QString firstWord(const QString &name)
{
    const QStringList words = name.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}
} // namespace

// An address on the person's page wins; the name is only tried against the captures when the page
// is missing or has none.
std::optional<QString> MemoryStore::email(const std::optional<QString> &slug, const QString &name) const
{
    if (slug) {
        const auto person = entity(MemoryEntity::Kind::person, *slug);
        if (person && !person->emails.isEmpty())
            return person->emails.first();
    }
    const QString word = firstWord(name);
    if (word.isEmpty())
        return std::nullopt;
    // A store the library does not tell of its changes reads them each time.
    if (addressesStale_ || !library_) {
        addresses_.clear();
        qsizetype place = 0;
        for (const auto &capture : ContextLibrary::shared().captures()) {
            for (const QString &address : capture.meta.attendeeEmails.value_or(QStringList{})) {
                const QString lower = address.toLower();
                // Keeps the earliest place and the spelling found there; the lower-case key serves
                // the search only. The places need only grow, so counting repeated addresses does
                // no harm.
                if (!addresses_.contains(lower))
                    addresses_.insert(lower, {place, address});
                ++place;
            }
        }
        addressesStale_ = false;
    }
    // The first address in the captures that starts with the word.
    std::optional<std::pair<qsizetype, QString>> first;
    for (auto it = addresses_.lowerBound(word); it != addresses_.cend() && it.key().startsWith(word); ++it)
        if (!first || it->first < first->first)
            first = *it;
    if (first)
        return first->second;
    return std::nullopt;
}

QMap<QString, QString> MemoryStore::attendeeEmails(const CaptureMeta &meta)
{
    QMap<QString, QString> map;
    const QStringList names = meta.attendees.value_or(QStringList{});
    const QStringList addresses = meta.attendeeEmails.value_or(QStringList{});
    // The two lists are matched by position, which only means something when they are equally
    // long. Otherwise the map holds just the addresses.
    if (!names.isEmpty() && names.size() == addresses.size()) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (!names.at(i).contains(QLatin1Char('@')))
                map.insert(names.at(i).toLower(), addresses.at(i).toLower());
        }
    }
    // Each address also maps to itself, so a "name" that is really an address is found directly by
    // emailForName().
    for (const QString &address : addresses)
        map.insert(address.toLower(), address.toLower());
    return map;
}

std::optional<QString> MemoryStore::emailForName(const QString &name, const QMap<QString, QString> &map)
{
    // A blank name names nobody, even where a calendar listed an attendee
    // without a name.
    if (TextUtils::trimBlanks(name).isEmpty())
        return std::nullopt;
    const auto direct = map.constFind(name.toLower());
    if (direct != map.constEnd())
        return *direct;
    const QString word = firstWord(name);
    // A single letter is too little to guess from.
    if (word.size() < 2)
        return std::nullopt;
    // A set, because the map can hold one address twice, under the name and under itself; counted
    // twice, it would look ambiguous.
    QSet<QString> found;
    static const QRegularExpression separators(QStringLiteral("[._-]"));
    for (const QString &address : map) {
        const qsizetype at = address.indexOf(QLatin1Char('@'));
        if (at <= 0)
            continue;
        const QStringList pieces = address.left(at).split(separators, Qt::SkipEmptyParts);
        if (!pieces.isEmpty() && pieces.first() == word)
            found.insert(address);
    }
    // With both "ann.lee" and "ann.roe" among the attendees, no address is given rather than a
    // wrong guess.
    if (found.size() == 1)
        return *found.constBegin();
    return std::nullopt;
}
