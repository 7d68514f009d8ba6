// Installation and upgrade of the built-in engines that ship with the app.
// ".installed.json" in "engines" records per built-in file the digest of the
// text last installed, "edited" (the user changed an older copy) or "deleted".
#include "library/context_library.h"

#include "library/app_log.h"
#include "library/frontmatter.h"
#include "library/line_breaks.h"
#include "library/pelko_json.h"
#include "library/text_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

// The built-in engines are compiled into the static core library as Qt
// resources; a static library must register them itself before first use.
static void initEngineResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

const QString kDeleted = QStringLiteral("deleted");
const QString kEdited = QStringLiteral("edited");

void logInfo(const QString &message)
{
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("library"), message);
}

} // namespace

QString ContextLibrary::digest(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

qint64 ContextLibrary::version(const QString &text)
{
    const Frontmatter::Parsed parsed = Frontmatter::parse(text);
    const auto it = parsed.fields.constFind(QStringLiteral("version"));
    if (it == parsed.fields.constEnd())
        return 1;
    return Engine::integer(*it).value_or(1);
}

QHash<QString, QSet<QString>> ContextLibrary::priorBuiltIns()
{
    // Digests of texts that earlier releases shipped under each name. When a
    // built-in text changes, add the digest of the text it replaces here, so
    // that untouched copies of it are upgraded even without a recorded state.
    return {
        {QStringLiteral("content.md"), {}},
        {QStringLiteral("followup.md"), {}},
        {QStringLiteral("ideas.md"), {}},
        {QStringLiteral("notes.md"), {}},
        {QStringLiteral("prep.md"), {}},
    };
}

void ContextLibrary::setBuiltInEngines(const QString &folder, const QHash<QString, QSet<QString>> &prior)
{
    builtInFolder_ = folder;
    priorOverride_ = prior;
}

QSet<QString> ContextLibrary::builtInEngineFiles() const
{
    initEngineResources();
    QSet<QString> names;
    for (const QString &name : QDir(builtInFolder_).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name.endsWith(QStringLiteral(".md")))
            names.insert(name);
    }
    return names;
}

QString ContextLibrary::installedEnginesPath() const
{
    return enginesFolder() + QStringLiteral("/.installed.json");
}

QHash<QString, QString> ContextLibrary::readInstalledEngines() const
{
    QHash<QString, QString> state;
    const auto bytes = TextUtils::readFile(installedEnginesPath(), TextUtils::kMetadataReadCap);
    if (!bytes)
        return state;
    const auto json = PelkoJson::parse(*bytes);
    if (!json || !json->isObject())
        return state;
    const QJsonObject object = json->toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The file is a map of text to text; any other value spoils the whole map.
        if (!it.value().isString())
            return {};
        state.insert(it.key(), it.value().toString());
    }
    return state;
}

void ContextLibrary::setInstalledEngines(const QHash<QString, QString> &state)
{
    QJsonObject object;
    for (auto it = state.begin(); it != state.end(); ++it)
        object.insert(it.key(), it.value());
    TextUtils::writeAtomically(installedEnginesPath(), PelkoJson::encode(object));
}

void ContextLibrary::installDefaultEnginesIfNeeded()
{
    initEngineResources();
    const QDir shipped(builtInFolder_);
    if (!shipped.exists())
        return;
    const QStringList listed = shipped.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QHash<QString, QSet<QString>> prior = priorOverride_.value_or(priorBuiltIns());
    QHash<QString, QString> state = readInstalledEngines();

    for (const QString &name : listed) {
        if (QFileInfo(name).suffix() != QStringLiteral("md"))
            continue;
        if (state.value(name) == kDeleted)
            continue;
        const auto newText = TextUtils::readUtf8(shipped.filePath(name));
        if (!newText)
            continue;
        const QString installedPath = enginesFolder() + QLatin1Char('/') + name;

        // Only a missing file is installed: a file that exists but cannot be
        // read (not UTF-8, no permission) is the user's and stays untouched.
        const QFileInfo installedInfo(installedPath);
        if (!installedInfo.exists() && !installedInfo.isSymLink()) {
            if (TextUtils::writeAtomically(installedPath, newText->toUtf8()))
                state.insert(name, digest(*newText));
            continue;
        }
        const auto oldText = TextUtils::readUtf8(installedPath);
        if (!oldText)
            continue;

        if (*oldText == *newText) {
            state.insert(name, digest(*oldText));
            continue;
        }
        if (version(*oldText) >= version(*newText))
            continue;

        const QString oldDigest = digest(*oldText);
        if (oldDigest == state.value(name) || prior.value(name).contains(oldDigest)) {
            // A write that failed leaves the old state, so the next start retries.
            if (TextUtils::writeAtomically(installedPath, newText->toUtf8())) {
                state.insert(name, digest(*newText));
                logInfo(QStringLiteral("upgraded engine ") + name);
            }
            continue;
        }

        state.insert(name, kEdited);
        const QString merged = merge(*newText, *oldText);
        if (merged != *oldText && TextUtils::writeAtomically(installedPath, merged.toUtf8()))
            logInfo(QStringLiteral("added new fields to edited engine ") + name);
    }
    setInstalledEngines(state);
}

QString ContextLibrary::merge(const QString &newText, const QString &oldText)
{
    const Frontmatter::Parsed old = Frontmatter::parse(oldText);
    if (!old.hasBlock)
        return oldText;
    // Edited as LF text; the file keeps its own breaks.
    QStringList oldLines = LineBreaks::toLf(oldText).split(QLatin1Char('\n'));
    const qsizetype close = oldLines.size() < 2 ? -1 : Frontmatter::closingLine(oldLines);
    if (close < 0)
        return oldText;

    const QStringList newLines = newText.split(QLatin1Char('\n'));
    qsizetype newClose = Frontmatter::closingLine(newLines);
    if (newClose < 0)
        newClose = newLines.size();

    QStringList added;
    for (qsizetype i = 1; i < newClose; ++i) {
        const auto key = Frontmatter::lineKey(newLines.at(i));
        if (key && *key != QStringLiteral("version") && !old.fields.contains(*key))
            added.append(newLines.at(i));
    }

    QStringList middle;
    for (qsizetype i = 1; i < close; ++i) {
        if (!oldLines.at(i).toLower().startsWith(QStringLiteral("version:")))
            middle.append(oldLines.at(i));
    }
    middle << added
           << QStringLiteral("version: ")
                  + Frontmatter::parse(newText).fields.value(QStringLiteral("version"), QStringLiteral("1"));

    QStringList result{oldLines.first()};
    result << middle << oldLines.mid(close);
    return LineBreaks::carried(oldText, result.join(QLatin1Char('\n')));
}
