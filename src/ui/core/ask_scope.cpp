/*
 * Turns the place a question is asked from into what depends on it: the token kept in a thread
 * file, a title, the prompt section that tells the agent where to start, and the engines on offer.
 * The switches on kind leave the library case to the return after them. Names and links are looked
 * up in the shared MemoryStore and ContextLibrary at each call. slashEngines and chipEngines both
 * filter through engineScopes and both ask suggestPlace where the question is asked.
 */
#include "ui/core/ask_types.h"

#include "agents/event_draft.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "memory/markdown_doc.h"
#include "memory/memory_store.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

const QString kLibrary = QStringLiteral("library");

// These words are also the prefixes of stored tokens, so changing one here would make fromToken
// refuse the tokens already in thread files.
QString kindWord(AskScope::Kind kind)
{
    switch (kind) {
    case AskScope::Kind::capture: return QStringLiteral("capture");
    case AskScope::Kind::person: return QStringLiteral("person");
    case AskScope::Kind::company: return QStringLiteral("company");
    case AskScope::Kind::project: return QStringLiteral("project");
    case AskScope::Kind::library: break;
    }
    return kLibrary;
}

// Falls back to the slug when the page is not found, so the prompt and the title still have
// something to name.
QString pageName(MemoryEntity::Kind kind, const QString &slug)
{
    const auto page = MemoryStore::shared().entity(kind, slug);
    return page ? page->name : slug;
}

QString captureBlock(const QString &folder)
{
    // An unknown folder gives an empty block, and AskService::standardInput then leaves the
    // section out of the prompt.
    const auto record = ContextLibrary::shared().record(folder);
    if (!record)
        return {};
    const CaptureMeta &meta = record->meta;
    QString block = QStringLiteral("## THIS CAPTURE\nThe question is about captures/") + folder + QStringLiteral("/ (\"")
                    + meta.title + QStringLiteral("\", ") + TextUtils::localDateTime(meta.startedAt, true, QLocale())
                    + QStringLiteral("). ");
    block += meta.kind == CaptureKind::session ? QStringLiteral("Read its session.md first.")
                                               : QStringLiteral("Read its transcript.md and notes.md first.");
    return block + QStringLiteral(" Look at other files only if the question needs them.");
}

QString personBlock(const QString &slug)
{
    QString block = QStringLiteral("## THIS PERSON\nThe question is about ") + pageName(MemoryEntity::Kind::person, slug)
                    + QStringLiteral(": memory/people/") + slug
                    + QStringLiteral(".md. Read it first, then the captures it links to.");
    QStringList lines;
    // Done promises are passed over, and the heading below is added only when a line is left, so
    // the agent gets no empty list.
    for (const PromiseItem &p : MemoryStore::shared().promises(slug)) {
        if (!p.done)
            lines << QStringLiteral("- ") + WikiLink::plain(p.owner) + QStringLiteral(" → ")
                         + WikiLink::plain(p.recipient) + QStringLiteral(": ") + p.text;
    }
    if (!lines.isEmpty())
        block += QStringLiteral("\nOpen promises with them:\n") + lines.join('\n');
    return block;
}

QString companyBlock(const QString &domain)
{
    // Without a company record the domain alone still gives the agent something to search for:
    // "example.com" becomes a hint to look for "@example.com" emails.
    const auto company = MemoryStore::shared().company(domain);
    if (!company)
        return QStringLiteral("## THIS COMPANY\nThe question is about the company at ") + domain
               + QStringLiteral(". Find people and captures with @") + domain + QStringLiteral(" emails.");
    QString block = QStringLiteral("## THIS COMPANY\nThe question is about ") + company->name + QStringLiteral(" (")
                    + domain + QStringLiteral(").");
    if (!company->personSlugs.isEmpty()) {
        QStringList people;
        for (const QString &slug : company->personSlugs)
            people << QStringLiteral("memory/people/") + slug + QStringLiteral(".md");
        block += QStringLiteral("\nPeople there: ") + people.join(QStringLiteral(", "));
    }
    if (!company->captureIDs.isEmpty()) {
        QStringList captures;
        // At most twelve captures, taken from the front of the list, so a company with a long
        // history does not swell the prompt. A shorter list is taken whole.
        for (const QString &id : company->captureIDs.mid(0, 12))
            captures << QStringLiteral("captures/") + id + '/';
        block += QStringLiteral("\nMeetings with them: ") + captures.join(QStringLiteral(", "));
    }
    return block;
}

} // namespace

// The library is the bare word, the others are kind and id, as in "person:ann-lee". fromToken
// reads both forms back.
QString AskScope::token() const
{
    if (kind == Kind::library)
        return kLibrary;
    return kindWord(kind) + ':' + id;
}

// Splits at the first colon, so an id may hold colons itself: "capture:a:b" gives the id "a:b". A
// missing colon, an empty id and an unknown word all give nothing, and so does "library:x",
// because the library takes no id.
std::optional<AskScope> AskScope::fromToken(const QString &token)
{
    const QString text = TextUtils::trimBlanks(token);
    if (text == kLibrary)
        return library();
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    const QString word = text.left(colon);
    const QString rest = text.mid(colon + 1);
    if (rest.isEmpty())
        return std::nullopt;
    for (Kind k : {Kind::capture, Kind::person, Kind::company, Kind::project}) {
        if (word == kindWord(k))
            return AskScope{k, rest};
    }
    return std::nullopt;
}

// Empty for the library and for a capture that is not found. Person and project fall back to the
// slug and company to the domain.
std::optional<QString> AskScope::title() const
{
    switch (kind) {
    case Kind::capture:
        if (const auto record = ContextLibrary::shared().record(id))
            return record->meta.title;
        return std::nullopt;
    case Kind::person: return pageName(MemoryEntity::Kind::person, id);
    case Kind::project: return pageName(MemoryEntity::Kind::project, id);
    case Kind::company:
        if (const auto company = MemoryStore::shared().company(id))
            return company->name;
        return id;
    case Kind::library: break;
    }
    return std::nullopt;
}

// The word returned is the key chipEngines passes to enginesSuggestedAt. A capture counts as
// "live" while it is the one being recorded; the test for an empty recordingID keeps an empty id
// from matching when there is no recording.
QString AskScope::suggestPlace(const QString &recordingID) const
{
    switch (kind) {
    case Kind::capture:
        return !recordingID.isEmpty() && recordingID == id ? QStringLiteral("live") : QStringLiteral("notes");
    case Kind::person: return QStringLiteral("person");
    case Kind::company: return QStringLiteral("company");
    case Kind::project:
    case Kind::library: break;
    }
    return QStringLiteral("home");
}

QString AskScope::contextBlock() const
{
    switch (kind) {
    case Kind::capture: return captureBlock(id);
    case Kind::person: return personBlock(id);
    case Kind::company: return companyBlock(id);
    case Kind::project:
        return QStringLiteral("## THIS PROJECT\nThe question is about ") + pageName(MemoryEntity::Kind::project, id)
               + QStringLiteral(": memory/projects/") + id
               + QStringLiteral(".md. Read it first, then the captures it links to.");
    case Kind::library: break;
    }
    return {};
}

// Event lines are taken out only when the answer has an action and its text parses as an event;
// otherwise the text is shown unchanged.
QString AskAnswer::displayText() const
{
    if (!action || !EventDraft::parse(text))
        return text;
    return EventDraft::withoutEventLines(text);
}

// --- The two lists on AskScope -------------------------------------------------

QList<EngineScope> AskScope::engineScopes() const
{
    // A capture gets meeting engines alone. Person and company add the library ones to their own,
    // and a project, which has no engine scope here, gets the library ones.
    switch (kind) {
    case Kind::capture: return {EngineScope::meeting};
    case Kind::person: return {EngineScope::person, EngineScope::library};
    case Kind::company: return {EngineScope::company, EngineScope::library};
    case Kind::project:
    case Kind::library: break;
    }
    return {EngineScope::library};
}

QList<Engine> AskScope::slashEngines(const QString &typed, const QString &recordingID) const
{
    // Only spaces count as blanks here: a tab stays part of the search.
    const QString q = TextUtils::trimSet(typed, QStringLiteral("/ ")).toLower();
    const QList<EngineScope> allowed = engineScopes();
    // Goes through suggestPlace, so this holds only for a capture scope whose id is the
    // recording's. Hand-off engines are then left out below.
    const bool live = suggestPlace(recordingID) == QStringLiteral("live");

    QList<Engine> kept;
    for (const Engine &engine : ContextLibrary::shared().engines()) {
        if (!allowed.contains(engine.scope) || !engine.matches(q))
            continue;
        if (live && engine.result.kind == EngineResult::Kind::handoff)
            continue;
        kept << engine;
    }
    // An empty search is a prefix of everything and would put each engine in tier 0, so the
    // library order is returned as it is.
    if (q.isEmpty())
        return kept;

    // Lower is better: 0 when the shortcut or id starts with the search, 1 when the name does, 2
    // for the other matches. For "fo", the shortcut "fo" gives 0 and the name "Follow up" gives 1.
    auto tier = [&q](const Engine &e) {
        if (e.shortcut.toLower().startsWith(q) || e.id.toLower().startsWith(q))
            return 0;
        return e.name.toLower().startsWith(q) ? 1 : 2;
    };
    QList<std::pair<int, qsizetype>> order;  // (tier, position in library order)
    for (qsizetype i = 0; i < kept.size(); ++i)
        order.append({tier(kept[i]), i});
    // The position breaks ties, so the library order holds within a tier although std::sort is not
    // stable: (1,0), (0,1), (0,2) becomes (0,1), (0,2), (1,0).
    std::sort(order.begin(), order.end());
    QList<Engine> ranked;
    for (const auto &[t, i] : order)
        ranked << kept[i];
    return ranked;
}

QList<Engine> AskScope::chipEngines(const QString &recordingID) const
{
    auto &library = ContextLibrary::shared();
    const QList<EngineScope> allowed = engineScopes();
    // Stays empty outside a capture scope, which switches off the hand-off test in the loop.
    std::optional<CaptureRecord> record;
    if (kind == Kind::capture)
        record = library.record(id);

    QList<Engine> chips;
    for (const Engine &engine : library.enginesSuggestedAt(suggestPlace(recordingID))) {
        if (!allowed.contains(engine.scope))
            continue;
        // An engine that runs after every meeting is not offered again once
        // its hand-off is there.
        if (record && engine.autoRun
            && QFileInfo::exists(record->folder + QStringLiteral("/handoffs/") + engine.id + QStringLiteral(".md")))
            continue;
        chips << engine;
    }
    return chips;
}
