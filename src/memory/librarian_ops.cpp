/*
 * Turns the agent's answer into a LibrarianOps value and back into JSON, and holds the texts the
 * agent is told. decode() cuts the JSON object out of the answer and parses it; fromJson() then
 * reads it through a single Reader, whose `ok` flag gathers the faults of all the nested reads, so
 * the result is either a complete update or nothing. toJson() writes the same keys and leaves
 * absent values out, so its output reads back as an equal value. The key names appear in
 * fromJson(), toJson() and the prompt, and have to change together.
 */
#include "memory/librarian_ops.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Reads values of one object, remembering whether anything was missing or of
// the wrong type; after the first fault the whole decode is abandoned.
struct Reader
{
    // Goes from true to false and never back, so each decode needs a fresh Reader.
    bool ok = true;

    // Absent and null are the same; any other non-text value is a fault.
    std::optional<QJsonValue> present(const QJsonObject &object, const char *key, bool required)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            if (required)
                ok = false;
            return std::nullopt;
        }
        return value;
    }

    // Returning std::nullopt_t lets one `return fault();` serve readers with different optional
    // types.
    std::nullopt_t fault()
    {
        ok = false;
        return std::nullopt;
    }

    // `required` concerns missing and null only: "" is a string and passes, and it stays distinct
    // from an absent value.
    std::optional<QString> text(const QJsonObject &object, const char *key, bool required = false)
    {
        const auto value = present(object, key, required);
        if (!value)
            return std::nullopt;
        if (!value->isString())
            return fault();
        return value->toString();
    }

    // The empty string handed back on a fault is a mere filler: `ok` is false by then and
    // fromJson() drops the whole result.
    QString requiredText(const QJsonObject &object, const char *key) { return text(object, key, true).value_or(QString()); }

    std::optional<QJsonArray> array(const QJsonObject &object, const char *key)
    {
        const auto value = present(object, key, false);
        if (!value)
            return std::nullopt;
        if (!value->isArray())
            return fault();
        return value->toArray();
    }

    // One bad element rejects the list instead of being skipped: ["a", 3] gives nullopt and a
    // fault, not ["a"]. A null element is a fault too, although a null list counts as absent.
    std::optional<QStringList> texts(const QJsonObject &object, const char *key)
    {
        const auto items = array(object, key);
        if (!items)
            return std::nullopt;
        QStringList list;
        for (const QJsonValue item : *items) {
            if (!item.isString())
                return fault();
            list.append(item.toString());
        }
        return list;
    }

    // `item` builds a T from one element and reads through this same Reader. It has no way to
    // return a failure, so `ok` is checked after each call.
    template <typename T, typename Item>
    std::optional<QList<T>> objects(const QJsonObject &object, const char *key, Item item)
    {
        const auto items = array(object, key);
        if (!items)
            return std::nullopt;
        QList<T> list;
        for (const QJsonValue element : *items) {
            if (!element.isObject())
                return fault();
            list.append(item(element.toObject()));
            if (!ok)
                return std::nullopt;
        }
        return list;
    }
};

void put(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

// A list that is present but empty is written as [], which keeps it apart from an absent one when
// read back.
template <typename T, typename Item>
void putList(QJsonObject &object, const char *key, const std::optional<QList<T>> &list, Item item)
{
    if (!list)
        return;
    QJsonArray array;
    for (const T &element : *list)
        array.append(item(element));
    object.insert(QLatin1String(key), array);
}

QJsonObject entityJson(const LibrarianOps::Entity &e)
{
    QJsonObject o;
    put(o, "slug", e.slug);
    o.insert(QStringLiteral("name"), e.name);
    put(o, "company", e.company);
    put(o, "role", e.role);
    put(o, "status", e.status);
    if (e.about)
        o.insert(QStringLiteral("about"), QJsonArray::fromStringList(*e.about));
    put(o, "timeline", e.timeline);
    return o;
}

} // namespace

std::optional<LibrarianOps> LibrarianOps::fromJson(const QJsonObject &object)
{
    Reader r;
    // Serves both people and projects, so each accepts the same keys. It captures the Reader by
    // reference, so that a fault inside an entity reaches the check at the end.
    const auto entity = [&r](const QJsonObject &o) {
        Entity e;
        e.slug = r.text(o, "slug");
        e.name = r.requiredText(o, "name");
        e.company = r.text(o, "company");
        e.role = r.text(o, "role");
        e.status = r.text(o, "status");
        e.about = r.texts(o, "about");
        e.timeline = r.text(o, "timeline");
        return e;
    };
    LibrarianOps ops;
    ops.people = r.objects<Entity>(object, "people", entity);
    ops.projects = r.objects<Entity>(object, "projects", entity);
    // `due` is taken as plain text; whether it is a date is not checked here.
    ops.promises = r.objects<Promise>(object, "promises", [&r](const QJsonObject &o) {
        Promise p;
        p.owner = r.requiredText(o, "owner");
        p.to = r.text(o, "to");
        p.text = r.requiredText(o, "text");
        p.due = r.text(o, "due");
        return p;
    });
    ops.closedPromises = r.texts(object, "closed_promises");
    ops.ideas = r.objects<Idea>(object, "ideas", [&r](const QJsonObject &o) {
        return Idea{r.requiredText(o, "hook"), r.text(o, "angle")};
    });
    // The reads above carry on after a fault, so `ops` may be half filled at this point and must
    // not be returned before this check.
    if (!r.ok)
        return std::nullopt;
    return ops;
}

std::optional<LibrarianOps> LibrarianOps::decode(const QString &answer)
{
    // Drops prose or a code fence around the object: in `Here: {"ideas":[]} Done.` first is 6 and
    // last is 17, so 12 characters are parsed. A stray brace in the prose widens the cut, and the
    // parse then normally fails.
    const qsizetype first = answer.indexOf(QLatin1Char('{'));
    const qsizetype last = answer.lastIndexOf(QLatin1Char('}'));
    // Also covers a missing "}" (last is -1) and a "}" that comes only before the first "{".
    if (first < 0 || last < first)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.mid(first, last - first + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}

QJsonObject LibrarianOps::toJson() const
{
    QJsonObject o;
    putList(o, "people", people, entityJson);
    putList(o, "projects", projects, entityJson);
    // `owner` and `text` are written even when empty, because fromJson() rejects a promise without
    // them.
    putList(o, "promises", promises, [](const Promise &p) {
        QJsonObject j;
        j.insert(QStringLiteral("owner"), p.owner);
        put(j, "to", p.to);
        j.insert(QStringLiteral("text"), p.text);
        put(j, "due", p.due);
        return j;
    });
    if (closedPromises)
        o.insert(QStringLiteral("closed_promises"), QJsonArray::fromStringList(*closedPromises));
    putList(o, "ideas", ideas, [](const Idea &i) {
        QJsonObject j;
        j.insert(QStringLiteral("hook"), i.hook);
        put(j, "angle", i.angle);
        return j;
    });
    return o;
}

QString LibrarianOps::instruction()
{
    return QStringLiteral("Update the memory from the new capture in stdin. JSON only.");
}

// Built on the first call and shared afterwards. The limits it sets on counts and words are only
// requests to the agent: fromJson() checks types and required keys, so four "about" facts decode
// as readily as three.
QString LibrarianOps::systemPrompt()
{
    // 17 lines, no line feed after the last.
    static const QString text = QString::fromUtf8(R"PROMPT(You are Corvalint Bar's librarian. You keep a memory of the user's work as files. The user is always "Me".
Read the NEW CAPTURE and the MEMORY INDEX (what is already known). Return ONLY one JSON object, no prose, no code fence:

{"people":[{"slug":"existing-slug or omit","name":"Full Name","company":"","role":"","about":["durable fact"],"timeline":"what happened with them in this capture"}],
 "projects":[{"slug":"existing-slug or omit","name":"","status":"one or two words","about":["durable fact"],"timeline":"what moved"}],
 "promises":[{"owner":"Me or a person's full name","to":"a person's full name or Me","text":"the commitment, starting with a verb","due":"yyyy-MM-dd if a day was said, else omit"}],
 "closed_promises":["p-xxxxxx"],
 "ideas":[{"hook":"a scroll-stopping hook","angle":"the point of the video"}]}

Rules:
- People: only real people whose name is known from the transcript, notes, title, or attendees. Never create "Them", "Me", or a role without a name. When someone matches a person in the index, reuse that slug. At most 3 new "about" facts per person: durable things (role, priorities, preferences, context). Skip what the index already says.
- Projects: clients, deals, products, or launches named in the capture.
- Timeline: one line, at most 20 words, past tense.
- Promises: only explicit commitments ("I'll…", "we'll send…", "can you… by Friday"). For "due", turn "Friday" or "next week" into a date counted from the capture's date in its header. Close an open promise (by id) only when the capture clearly says it is done.
- Ideas: 0 to 3 short-form video ideas for Me, only when the capture holds a sharp opinion, a story, a surprising number, or a lesson. Hook at most 14 words. Angle at most 20 words.
- CLAUDE CODE SESSIONS are my chats with an AI coding agent. Keep only the big picture. People: none. Projects: only one already in the MEMORY INDEX (reuse its slug), with one timeline line on the decision or result that matters; skip small fixes and chores. Promises: at most 2, only a clear next step I still owe ("I need to…", "tomorrow I'll…", "send Odile the build"). Ideas: at most 1, only when there's a story worth a video. Most days: empty arrays.
- Use empty arrays when there is nothing. Never invent facts.)PROMPT");
    return text;
}
