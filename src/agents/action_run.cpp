/*
 * Converts action runs to and from their stored JSON and words their state for the user. Reading
 * is strict for the run itself: one missing or mistyped required field, an unknown status or an
 * unreadable date rejects it as a whole. The entries of its items array are read leniently and
 * fall back to defaults. Writing and reading share one table of status names, so a key or name
 * changed on one side must change on the other.
 */
#include "agents/action_run.h"

#include "agents/agent_process.h"
#include "library/pelko_json.h"
#include "library/text_utils.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace {

// These names are the stored form. Renaming one makes runs saved under the old name unreadable,
// and a status left out of the table would be saved as empty text, which fromJson() refuses.
constexpr std::pair<ActionRun::Status, const char *> kStatusNames[] = {
    {ActionRun::Status::queued, "queued"},       {ActionRun::Status::running, "running"},
    {ActionRun::Status::done, "done"},           {ActionRun::Status::unconfirmed, "unconfirmed"},
    {ActionRun::Status::failed, "failed"},       {ActionRun::Status::stopped, "stopped"},
    {ActionRun::Status::interrupted, "interrupted"},
};

// A required text field; nullopt when missing or not text.
std::optional<QString> requiredText(const QJsonObject &object, const char *key)
{
    // An absent key gives an undefined value, which is not a string, so missing and mistyped
    // fields fail alike. Empty text passes.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// An optional field is fine when absent or null; any other type spoils the run.
bool optionalText(const QJsonObject &object, const char *key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Returns true without touching out, so the caller's field stays unset; false is kept for a
    // value of the wrong type.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

QJsonObject ActionRunItem::toJson() const
{
    QJsonObject object{{QStringLiteral("title"), title}, {QStringLiteral("verified"), verified}};
    // Left out when unset rather than written as null or empty text.
    if (url)
        object.insert(QStringLiteral("url"), *url);
    return object;
}

ActionRunItem ActionRunItem::fromJson(const QJsonObject &object)
{
    ActionRunItem item;
    const QJsonValue title = object.value(QStringLiteral("title"));
    item.title = title.isString() ? title.toString() : QString();
    const QJsonValue url = object.value(QStringLiteral("url"));
    if (url.isString()) {
        const QString text = TextUtils::trimSpacesAndTabs(url.toString());
        // A link of blanks counts as none, so a set url always holds some text after reading.
        if (!text.isEmpty())
            item.url = text;
    }
    const QJsonValue verified = object.value(QStringLiteral("verified"));
    // Only a JSON true counts; the text "true" or the number 1 leaves the item unverified.
    item.verified = verified.isBool() && verified.toBool();
    return item;
}

QString ActionRun::keyOf(const QString &connectorID, const QString &content)
{
    // The line feed keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would
    // share a key. Trimming lets content that differs only in surrounding whitespace count as a
    // repeat.
    const QByteArray text = (connectorID + '\n' + content.trimmed()).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(8).toHex());
}

QString ActionRun::statusText(Status status)
{
    for (const auto &[value, name] : kStatusNames)
        if (value == status)
            return QString::fromLatin1(name);
    return {};
}

std::optional<ActionRun::Status> ActionRun::statusFrom(const QString &text)
{
    // The match is exact, so "Done" is not read as "done".
    for (const auto &[value, name] : kStatusNames)
        if (text == QLatin1String(name))
            return value;
    return std::nullopt;
}

QString ActionRun::title() const
{
    // There is no default case, so a compiler that checks enum switches can point out a status
    // added without a title.
    switch (status) {
    case Status::queued:
        return QStringLiteral("Waiting to start in ") + app;
    case Status::running:
        return QStringLiteral("Working in ") + app + QStringLiteral("…");
    case Status::done:
        // The agent's summary replaces the stock line when there is one; the failed, stopped and
        // interrupted titles ignore it.
        return summary.isEmpty() ? QStringLiteral("Done in ") + app : summary;
    case Status::unconfirmed:
        return summary.isEmpty() ? QStringLiteral("Finished in ") + app : summary;
    case Status::failed:
        return QStringLiteral("Failed in ") + app;
    case Status::stopped:
        return QStringLiteral("Stopped in ") + app;
    case Status::interrupted:
        return QStringLiteral("Interrupted in ") + app;
    }
    return {};
}

std::optional<QString> ActionRun::checkFirst() const
{
    // The statuses with a text here are the ones needsCheck() names in the header; keep the two in
    // step, or a run would ask for a check without saying why. A failed run gets no warning.
    switch (status) {
    case Status::interrupted:
        return QStringLiteral("Corvalint Bar quit while this ran. Check ") + app + QStringLiteral(" before you try again.");
    case Status::stopped:
        return QStringLiteral("Stopped before it finished. Some changes may already be in ") + app + QStringLiteral(".");
    case Status::unconfirmed:
        return QStringLiteral("Corvalint Bar couldn't confirm this in ") + app + QStringLiteral(". Check ") + app
               + QStringLiteral(" before you try again.");
    default:
        return std::nullopt;
    }
}

QJsonObject ActionRun::toJson() const
{
    QJsonArray itemArray;
    for (const Item &item : items)
        itemArray.append(item.toJson());
    // These twelve keys are written for every run, even when their text is empty, because
    // fromJson() requires them. The four optional ones follow only when set.
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("key"), key},
        {QStringLiteral("app"), app},
        {QStringLiteral("connectorID"), connectorID},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("instruction"), instruction},
        {QStringLiteral("content"), content},
        {QStringLiteral("about"), about},
        {QStringLiteral("status"), statusText(status)},
        {QStringLiteral("started"), PelkoJson::formatDate(started)},
        {QStringLiteral("summary"), summary},
        {QStringLiteral("items"), itemArray},
    };
    if (captureID)
        object.insert(QStringLiteral("captureID"), *captureID);
    if (askThread)
        object.insert(QStringLiteral("askThread"), *askThread);
    if (finished)
        object.insert(QStringLiteral("finished"), PelkoJson::formatDate(*finished));
    if (error)
        object.insert(QStringLiteral("error"), *error);
    return object;
}

std::optional<ActionRun> ActionRun::fromJson(const QJsonObject &object)
{
    ActionRun run;
    // Pairs each required key with the member it fills, so the loop below can check and store them
    // all the same way. A new required field added here also makes older stored runs without it
    // unreadable.
    const std::pair<const char *, QString *> texts[] = {
        {"id", &run.id},           {"key", &run.key},         {"app", &run.app},
        {"connectorID", &run.connectorID}, {"icon", &run.icon}, {"instruction", &run.instruction},
        {"content", &run.content}, {"about", &run.about},     {"summary", &run.summary},
    };
    for (const auto &[key, field] : texts) {
        const auto value = requiredText(object, key);
        if (!value)
            return std::nullopt;
        *field = *value;
    }
    // The three calls fill run as they go; a half-filled run is harmless because it is dropped on
    // failure.
    if (!optionalText(object, "captureID", run.captureID) || !optionalText(object, "askThread", run.askThread)
        || !optionalText(object, "error", run.error))
        return std::nullopt;

    const auto status = statusFrom(object.value(QStringLiteral("status")).toString());
    if (!object.value(QStringLiteral("status")).isString() || !status)
        return std::nullopt;
    run.status = *status;

    const auto started = PelkoJson::parseDate(object.value(QStringLiteral("started")).toString());
    if (!started)
        return std::nullopt;
    run.started = *started;
    // Read as text first to tell two cases apart: an absent or null date means the run has not
    // finished, while one that is present but unreadable rejects the run.
    std::optional<QString> finished;
    if (!optionalText(object, "finished", finished))
        return std::nullopt;
    if (finished) {
        run.finished = PelkoJson::parseDate(*finished);
        if (!run.finished)
            return std::nullopt;
    }

    const QJsonValue items = object.value(QStringLiteral("items"));
    if (!items.isArray())
        return std::nullopt;
    // An empty array is fine, but one entry that is not an object rejects the whole run; the
    // leniency starts inside the object.
    for (const QJsonValue &item : items.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        run.items.append(Item::fromJson(item.toObject()));
    }
    return run;
}
