/*
 * Keeps imported chat prompts as JSON and renders them as Markdown. save() sends one list down two
 * paths: encodeList() for "session.json", and markdown(), which arranges it with grouped(), for
 * "session.md". Reading uses only the JSON: entries() decodes it and unread() filters the result
 * by the capture's cursor.
 */
#include "library/session_log.h"

#include "library/pelko_json.h"
#include "library/text_utils.h"

#include <QJsonArray>
#include <QLocale>
#include <QMap>

#include <algorithm>

// --- SessionEntry ---------------------------------------------------------------

QJsonObject SessionEntry::toJson() const
{
    // The time loses its fractional seconds here, so an entry sent at 09:15:02.700 comes back as
    // 09:15:02 and no longer compares equal to the one saved.
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("session"), session},
                  {QStringLiteral("project"), project},
                  {QStringLiteral("folder"), folder},
                  {QStringLiteral("time"), PelkoJson::formatDate(time)},
                  {QStringLiteral("prompt"), prompt},
                  {QStringLiteral("reply"), reply}};
    if (title)
        o.insert(QStringLiteral("title"), *title);
    return o;
}

std::optional<SessionEntry> SessionEntry::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    SessionEntry entry;
    // Pairs each required text key with the field it fills; a missing key or a value that is not a
    // string rejects the entry.
    for (const auto &[key, field] : {std::pair{"id", &entry.id}, std::pair{"session", &entry.session},
                                     std::pair{"project", &entry.project}, std::pair{"folder", &entry.folder},
                                     std::pair{"prompt", &entry.prompt}, std::pair{"reply", &entry.reply}}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            return std::nullopt;
        *field = v.toString();
    }
    const QJsonValue time = o.value(QStringLiteral("time"));
    const auto parsed = time.isString() ? PelkoJson::parseDate(time.toString()) : std::nullopt;
    if (!parsed)
        return std::nullopt;
    entry.time = *parsed;
    const QJsonValue title = o.value(QStringLiteral("title"));
    // A missing or null title leaves the field unset, while any other type, such as a number,
    // rejects the entry.
    if (title.isString())
        entry.title = title.toString();
    else if (!title.isUndefined() && !title.isNull())
        return std::nullopt;
    return entry;
}

QByteArray SessionEntry::encodeList(const QList<SessionEntry> &entries)
{
    QJsonArray array;
    for (const SessionEntry &e : entries)
        array.append(e.toJson());
    return PelkoJson::encode(array);
}

std::optional<QList<SessionEntry>> SessionEntry::decodeList(const QByteArray &bytes)
{
    const auto value = PelkoJson::parse(bytes);
    if (!value || !value->isArray())
        return std::nullopt;
    QList<SessionEntry> list;
    for (const QJsonValue item : value->toArray()) {
        // One invalid item discards the whole list, so entries() gives nothing for a file that is
        // only partly valid.
        auto entry = fromJson(item);
        if (!entry)
            return std::nullopt;
        list.append(std::move(*entry));
    }
    return list;
}

// --- SessionLog -----------------------------------------------------------------

namespace SessionLog {

QList<Group> grouped(const QList<SessionEntry> &entries)
{
    QList<Group> groups;
    // Holds positions in groups rather than pointers, because appending may move the groups in
    // memory.
    QHash<QString, qsizetype> where;
    for (const SessionEntry &e : entries) {
        auto it = where.constFind(e.session);
        if (it == where.constEnd()) {
            // The size before the append is the index the new group is about to get, so these two
            // steps must keep their order.
            it = where.insert(e.session, groups.size());
            groups.append({e.session, QString(), {}});
        }
        groups[*it].entries.append(e);
    }
    for (Group &g : groups) {
        // Must run before the title is chosen and the groups are sorted, as both take first() for
        // the earliest entry. first() is valid because a group is created only together with an
        // entry.
        std::stable_sort(g.entries.begin(), g.entries.end(),
                         [](const SessionEntry &a, const SessionEntry &b) { return a.time < b.time; });
        // Searches from the newest entry back: with "A" at 9:00, "B" at 9:05 and no title at 9:10,
        // the group is called "B".
        const auto titled = std::find_if(g.entries.crbegin(), g.entries.crend(),
                                         [](const SessionEntry &e) { return e.title.has_value(); });
        g.title = titled != g.entries.crend() ? *titled->title : TextUtils::leftGraphemes(g.entries.first().prompt, 60);
    }
    // Chats that began at the same moment keep the order in which they first appeared in the list.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group &a, const Group &b) { return a.entries.first().time < b.entries.first().time; });
    return groups;
}

QString markdown(const QList<SessionEntry> &entries, const QString &title)
{
    const QLocale locale;
    QStringList lines{QStringLiteral("# ") + title};
    // Taken from the first entry as given, before grouping, so it need not belong to the earliest
    // chat.
    if (!entries.isEmpty())
        lines << QStringLiteral("Folder: ") + entries.first().folder;
    for (const Group &g : grouped(entries)) {
        // The empty string becomes a blank line once the lines are joined.
        lines << QString()
              << QStringLiteral("## ") + g.title + QStringLiteral(" (")
                     + TextUtils::localDateTime(g.entries.first().time, true, locale) + QStringLiteral(" \u00B7 session ")
                     + g.session + QLatin1Char(')');
        for (const SessionEntry &e : g.entries) {
            lines << QString()
                  << QLatin1Char('[') + locale.toString(e.time.toLocalTime().time(), QLocale::ShortFormat)
                         + QStringLiteral("] Me: ") + e.prompt;
            if (!e.reply.isEmpty())
                lines << QStringLiteral("Claude: ") + e.reply;
        }
    }
    // join() puts breaks only between lines, so the last one is added here.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QList<SessionEntry> entries(const QString &folder)
{
    const auto bytes = TextUtils::readFile(folder + QStringLiteral("/session.json"));
    if (!bytes)
        return {};
    return SessionEntry::decodeList(*bytes).value_or(QList<SessionEntry>{});
}

QList<SessionEntry> unread(const CaptureRecord &record)
{
    QList<SessionEntry> all = entries(record.folder);
    if (const auto cursor = record.meta.sessionCursor) {
        // An entry exactly at the cursor counts as read: a cursor of 09:15:02 drops 09:15:02 and
        // keeps 09:15:03.
        all.removeIf([&](const SessionEntry &e) { return e.time <= *cursor; });
    }
    return all;
}

bool save(const QList<SessionEntry> &entries, const CaptureRecord &record, QString *error, const Write &write)
{
    const Write put = write ? write : Write([](const QString &path, const QByteArray &bytes, QString *why) {
        return TextUtils::writeAtomically(path, bytes, why);
    });
    QStringList problems;
    QString why;
    if (!put(record.folder + QStringLiteral("/session.json"), SessionEntry::encodeList(entries), &why))
        problems << QStringLiteral("session.json: ") + why;
    if (!put(record.folder + QStringLiteral("/session.md"), markdown(entries, record.meta.title).toUtf8(), &why))
        problems << QStringLiteral("session.md: ") + why;
    // Set on success too, to an empty text, so a message from an earlier call does not linger.
    if (error)
        *error = problems.join(QStringLiteral("; "));
    return problems.isEmpty();
}

} // namespace SessionLog
