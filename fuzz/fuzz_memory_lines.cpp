// The memory files as a user may hand-edit them: pages, promise, idea and
// timeline lines, wiki links.
#include "fuzz_support.h"
#include "library/memory_clock.h"
#include "memory/markdown_doc.h"
#include "memory/memory_store.h"
#include "memory/memory_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    const QDateTime now(QDate(2025, 3, 5), QTime(10, 30), Qt::UTC);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (const auto promise = MemoryStore::parsePromise(line)) {
            promise->urgency(now);
            promise->dueDate();
            promise->otherSlug();
            promise->involvesSlugs();
        }
        MemoryStore::parseIdea(line);
        TimelineEntry::parse(line);
    }

    // A page renders to a fixed point: reading what was written and writing
    // it again changes nothing.
    const QString once = MarkdownDoc::parse(text).render();
    Fuzz::check(MarkdownDoc::parse(once).render() == once, "a rendered page renders the same again");

    // Every link written reads back as one link to the same target.
    for (const WikiLink &link : WikiLink::all(text)) {
        const QList<WikiLink> back = WikiLink::all(link.text());
        Fuzz::check(back.size() == 1, "a written link reads back as one link");
        Fuzz::check(back.first().target == MemoryText::oneLine(link.target), "a written link keeps its target");
    }
    WikiLink::plain(text);
    return 0;
}
