/*
 * Turns newline-separated JSON chat logs into one entry per typed prompt. read() walks the project
 * folders, passes over files not modified since the given time and hands the rest to parse(),
 * which loads the bytes for parseBytes(). There a cheap byte search picks the records to decode,
 * prompt() decides whether a user record counts, and tidy() cleans and masks prompts and replies.
 * Replies attach to the latest entry, so records must be taken in file order. Back in read(),
 * entries are filtered by time and working folder before projectName() names their project.
 */
#include "assistants/chat_reader.h"

#include "agents/agent_process.h"
#include "library/shown_text.h"
#include "library/text_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <cstring>
#include <string_view>

namespace {

// Both limits are applied by leftGraphemes() after tidy() has run, so masking sees a credential
// whole even where the cut would split it.
constexpr qsizetype kPromptLength = 1200;
constexpr qsizetype kReplyLength = 900;

// Compact JSON as the agent writes it; a record must show one of these
// before it is decoded at all.
constexpr std::string_view kUserMark = R"("type":"user")";
constexpr std::string_view kAssistantMark = R"("type":"assistant")";
constexpr std::string_view kTextMark = R"("type":"text")";
// The common tail of "custom-title" and "ai-title", so one search finds both kinds of title
// record.
constexpr std::string_view kTitleMark = R"(-title")";
constexpr std::string_view kToolResultMark = R"("tool_result")";

// Views are not null-terminated, so the search is bounded by their sizes.
bool has(QByteArrayView record, std::string_view mark)
{
    return ::memmem(record.data(), size_t(record.size()), mark.data(), mark.size()) != nullptr;
}

// A false match costs only a wasted decode, because parseBytes() checks the type again; a false
// miss loses the record. Quotes inside a JSON string are escaped, so a prompt that merely quotes
// "tool_result" does not match that mark and is kept.
bool worthDecoding(QByteArrayView record)
{
    return (has(record, kUserMark) && !has(record, kToolResultMark)) || has(record, kTitleMark)
           || (has(record, kAssistantMark) && has(record, kTextMark));
}

// The "text" strings of the items of type "text", joined by line feeds.
QString textItems(const QJsonArray &items)
{
    QStringList texts;
    for (const QJsonValue item : items) {
        const QJsonObject o = item.toObject();
        if (o.value(QStringLiteral("type")).toString() == QStringLiteral("text"))
            texts << o.value(QStringLiteral("text")).toString();
    }
    // Without text items this is an empty string, which the callers take as no reply or no prompt.
    return texts.join(QLatin1Char('\n'));
}

// The fallback covers a missing or non-string value; a string that is present but empty is
// returned as it is.
QString stringOr(const QJsonObject &record, const QString &key, const QString &fallback)
{
    const QJsonValue v = record.value(key);
    return v.isString() ? v.toString() : fallback;
}

// The closing slash makes a prefix match whole folder names: "/tmp/" covers "/tmp/x" but not
// "/tmpfiles". An empty path becomes "/", which excludedPrefixes() removes.
QString withSlash(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

} // namespace

namespace ClaudeChatReader {

QStringList excludedPrefixes(const QString &skipping)
{
    // Folders are compared as text and links are not resolved, so the temporary folders are listed
    // both with and without "/private".
    QStringList prefixes{QStringLiteral("/private/tmp/"), QStringLiteral("/tmp/"),
                         QStringLiteral("/private/var/folders/"), QStringLiteral("/var/folders/"),
                         withSlash(skipping), withSlash(QDir::homePath() + QStringLiteral("/Pelko")),
                         QStringLiteral("/var/tmp/")};
    for (const char *variable : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const QString value = qEnvironmentVariable(variable);
        // An unset variable reads as empty and a relative value names no fixed place; neither
        // becomes a prefix.
        if (value.startsWith(QLatin1Char('/')))
            prefixes << withSlash(value);
    }
    const QString agents = AgentProcess::userFolder();
    prefixes << withSlash(agents + QStringLiteral("/pelko-claude")) << withSlash(agents + QStringLiteral("/pelko-codex"));
    // A prefix of "/" alone would hide every chat.
    prefixes.removeAll(QStringLiteral("/"));
    prefixes.removeDuplicates();
    return prefixes;
}

QList<SessionEntry> read(const QDateTime &modifiedSince, const QDateTime &entriesSince, const QString &skipping)
{
    const QStringList excluded = excludedPrefixes(skipping);
    // projectName() probes the disk for each folder it is given, so its answer is kept per folder
    // for the length of this call.
    QHash<QString, QString> projects;
    QList<SessionEntry> result;
    const QDir logs(QDir::homePath() + QStringLiteral("/.claude/projects"));
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo &project : logs.entryInfoList(all, QDir::Name)) {
        if (!project.isDir())
            continue;
        for (const QFileInfo &file : QDir(project.filePath()).entryInfoList(all, QDir::Name)) {
            // A FIFO or device named like a log is left to the reader, which
            // skips it and says so.
            if (file.suffix() != QStringLiteral("jsonl") || file.isDir())
                continue;
            const QDateTime modified = file.lastModified();
            // The two limits differ at the edge: a file modified exactly at modifiedSince is
            // skipped, while an entry exactly at entriesSince is kept.
            if (!modified.isValid() || modified <= modifiedSince)
                continue;
            for (SessionEntry &entry : parse(file.filePath())) {
                // A log that has grown is parsed whole again, so its older entries are dropped
                // here.
                if (entry.time < entriesSince)
                    continue;
                // "/opt/x/../../home/me/Pelko" is the library: the exclusions
                // see the folder cleaned. A relative folder names no place.
                if (entry.folder.isEmpty() || !QDir::isAbsolutePath(entry.folder))
                    continue;
                entry.folder = QDir::cleanPath(entry.folder);
                // With the slash added, a chat held in an excluded folder itself matches too:
                // "/tmp" becomes "/tmp/".
                const QString folder = entry.folder + QLatin1Char('/');
                if (std::any_of(excluded.cbegin(), excluded.cend(),
                                [&](const QString &prefix) { return folder.startsWith(prefix); }))
                    continue;
                auto it = projects.constFind(entry.folder);
                if (it == projects.constEnd())
                    it = projects.insert(entry.folder, projectName(entry.folder));
                entry.project = *it;
                result.append(std::move(entry));
            }
        }
    }
    return result;
}

QList<SessionEntry> parse(const QString &path)
{
    // Read whole through the bounded reader, never mapped: another program
    // cutting the log short while it is read would end the app with SIGBUS.
    const auto bytes = TextUtils::readFile(path, TextUtils::kChatLogReadCap);
    if (!bytes || bytes->isEmpty())
        return {};
    // Records that name no session take the file name without its last suffix, so "abc.jsonl"
    // gives "abc".
    return parseBytes(*bytes, QFileInfo(path).completeBaseName());
}

QList<SessionEntry> parseBytes(QByteArrayView bytes, const QString &fallbackSession)
{
    QList<SessionEntry> entries;
    // A custom title replaces whatever is held, an AI title only fills an empty place: AI "A", AI
    // "B", custom "C", AI "D" ends as "C".
    std::optional<QString> title;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        // The last line needs no line feed. For "ab\ncd" the lines are bytes 0 to 2 and 3 to 5,
        // then start becomes 6, past the size of 5, and the loop ends. At start == size the search
        // is skipped and the line is empty.
        const void *found = start < bytes.size() ? std::memchr(bytes.data() + start, '\n', bytes.size() - start) : nullptr;
        const qsizetype end = found ? static_cast<const char *>(found) - bytes.data() : bytes.size();
        const QByteArrayView line = bytes.sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty() || !worthDecoding(line))
            continue;
        QJsonParseError parseError;
        // The record is wrapped without copying, so the caller's bytes must stay in place while it
        // is parsed.
        QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()), &parseError);
        // A byte that is not UTF-8 costs that character, not the record.
        if (parseError.error == QJsonParseError::IllegalUTF8String)
            document = QJsonDocument::fromJson(QString::fromUtf8(line).toUtf8());
        // Broken JSON, such as a last line still being written, gives a document without an object
        // and costs only that record.
        if (!document.isObject())
            continue;
        const QJsonObject record = document.object();
        const QString type = record.value(QStringLiteral("type")).toString();

        if (type == QStringLiteral("custom-title") || type == QStringLiteral("ai-title")) {
            QJsonValue value;
            // The first key present decides, even when its value is not a string; the record is
            // then skipped rather than the next key tried.
            for (const char *key : {"customTitle", "aiTitle", "title"}) {
                value = record.value(QLatin1String(key));
                if (!value.isUndefined())
                    break;
            }
            const QString text = value.toString();
            if (!value.isString() || text.isEmpty())
                continue;
            // A title is shown as the page's heading: masked like any kept
            // text, and cut to what a view lays out.
            if (type == QStringLiteral("custom-title") || !title)
                title = ShownText::cut(Redact::secrets(text), ShownText::kName);
            continue;
        }
        // Checked before replies are handled, otherwise a side chain's answer would overwrite the
        // reply to the user's prompt.
        if (record.value(QStringLiteral("isSidechain")).toBool(false))
            continue;
        if (type == QStringLiteral("assistant")) {
            // An answer ahead of the first accepted prompt has no entry to belong to.
            if (entries.isEmpty())
                continue;
            const QJsonValue content = record.value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
            const QString reply = tidy(textItems(content.toArray()));
            // Each later text answer replaces the one before, so the last stands; a record whose
            // text is empty after tidying leaves it alone.
            if (!reply.isEmpty())
                entries.last().reply = TextUtils::leftGraphemes(reply, kReplyLength);
            continue;
        }
        if (type != QStringLiteral("user"))
            continue;
        // A refused record adds no entry, so answers that follow it still go to the last accepted
        // prompt.
        const auto text = prompt(record);
        if (!text)
            continue;
        const QJsonValue stamp = record.value(QStringLiteral("timestamp"));
        const auto time = stamp.isString() ? parseTimestamp(stamp.toString()) : std::nullopt;
        if (!time)
            continue;
        SessionEntry entry;
        // A record without a "uuid" gets a random id, which differs from one read to the next.
        entry.id = stringOr(record, QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        entry.session = stringOr(record, QStringLiteral("sessionId"), fallbackSession);
        entry.folder = stringOr(record, QStringLiteral("cwd"), QString());
        entry.time = *time;
        entry.prompt = TextUtils::leftGraphemes(*text, kPromptLength);
        entries.append(std::move(entry));
    }
    // Set after the loop because a title may come before or after the prompts it covers.
    if (title)
        for (SessionEntry &entry : entries)
            entry.title = title;
    return entries;
}

std::optional<QString> prompt(const QJsonObject &record)
{
    if (record.value(QStringLiteral("isMeta")).toBool(false))
        return std::nullopt;
    const QJsonValue entrypoint = record.value(QStringLiteral("entrypoint"));
    if (entrypoint.isString() && entrypoint.toString().startsWith(QStringLiteral("sdk")))
        return std::nullopt;
    if (record.value(QStringLiteral("promptSource")).toString() == QStringLiteral("system"))
        return std::nullopt;
    // Only a kind that names something other than "human" refuses the record; a missing origin or
    // kind lets it through.
    const QJsonValue origin = record.value(QStringLiteral("origin"));
    if (origin.isObject()) {
        const QJsonValue kind = origin.toObject().value(QStringLiteral("kind"));
        if (kind.isString() && kind.toString() != QStringLiteral("human"))
            return std::nullopt;
    }
    const QJsonValue content = record.value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
    QString text;
    if (content.isString())
        text = content.toString();
    else if (content.isArray())
        text = textItems(content.toArray());
    else
        return std::nullopt;
    // A command is rewritten as its name and arguments, so "/review" with "src" reads "/review
    // src". This must precede the check for a leading "<", which would refuse the raw tags.
    // Without arguments the trailing space is trimmed by tidy().
    if (const auto command = between(text, QStringLiteral("<command-name>"), QStringLiteral("</command-name>")))
        text = *command + QLatin1Char(' ')
               + between(text, QStringLiteral("<command-args>"), QStringLiteral("</command-args>")).value_or(QString());
    text = tidy(text);
    // Tested after tidy(), so a prompt that opens with a system reminder or a pasted block is
    // judged by what is left once that is cut or replaced.
    if (text.isEmpty() || text.startsWith(QLatin1Char('<')))
        return std::nullopt;
    return text;
}

std::optional<QString> between(const QString &text, const QString &open, const QString &close)
{
    const qsizetype from = text.indexOf(open);
    if (from < 0)
        return std::nullopt;
    const qsizetype begin = from + open.size();
    // Searched from behind the opening tag, so an earlier closing tag is ignored. Nothing between
    // the tags gives an empty string, not an absent one.
    const qsizetype to = text.indexOf(close, begin);
    if (to < 0)
        return std::nullopt;
    return text.mid(begin, to - begin).trimmed();
}

QString tidy(const QString &text)
{
    // The shortest match keeps the text between two blocks, and the dot option lets a block span
    // lines. A block that is never closed stays in the text.
    static const QRegularExpression pasted(QStringLiteral("<pasted_content[^>]*>.*?</pasted_content[^>]*>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression reminder(QStringLiteral("<system-reminder>.*?</system-reminder>"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString out = text;
    if (out.contains(QStringLiteral("<pasted_content")))
        out.replace(pasted, QStringLiteral("[pasted text]"));
    if (out.contains(QStringLiteral("<system-reminder>")))
        out.remove(reminder);
    return Redact::secrets(out).trimmed();
}

QString projectName(const QString &folder)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    QString path = folder;
    if (QDir::cleanPath(path) == home)
        return QStringLiteral("Home");
    // Cuts "/home/me/app/.claude/worktrees/fix/src" to "/home/me/app", so the search below starts
    // at the repository.
    for (const QString &marker : {QStringLiteral("/.claude/worktrees/"), QStringLiteral("/.codex/worktrees/")}) {
        const qsizetype at = path.indexOf(marker);
        if (at >= 0)
            path = path.left(at);
    }
    QString current = QDir::cleanPath(path);
    // Looks at the folder itself and at most five parents: for "/home/me/app/src/ui" with the
    // repository at "app", the third look finds it.
    for (int checked = 0; checked < 6; ++checked) {
        if (QFileInfo::exists(current + QStringLiteral("/.git")))
            return QFileInfo(current).fileName();
        const QString parent = QFileInfo(current).path();
        // Stops before the home folder and the root, so a repository kept in either does not claim
        // the projects below it.
        if (parent == current || parent == home || parent == QStringLiteral("/"))
            break;
        current = parent;
    }
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

std::optional<QDateTime> parseTimestamp(const QString &text)
{
    // The fraction is required, so "2026-03-01T09:15:02Z" is refused. Of the fraction three digits
    // are used: ".5" becomes ".500" and ".123456" becomes ".123".
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.(\\d+)(Z|[+-]\\d{2}:\\d{2})$"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Milliseconds are what a date holds; longer fractions are cut.
    QString normal = text.left(match.capturedStart(1)) + match.captured(1).left(3).leftJustified(3, QLatin1Char('0'))
                     + match.captured(2);
    const QDateTime time = QDateTime::fromString(normal, Qt::ISODateWithMs);
    // The pattern checks only the digits' layout; a month of 13 passes it and is refused here.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

} // namespace ClaudeChatReader
