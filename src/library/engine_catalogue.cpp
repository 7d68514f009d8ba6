// The engine catalogue of ContextLibrary: loading the "engines" folder,
// look-ups for other subsystems, and the editor's file operations.
#include "library/context_library.h"

#include "library/app_log.h"
#include "library/frontmatter.h"
#include "library/line_breaks.h"
#include "library/text_utils.h"
#include "library/watch_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kMd = QStringLiteral("md");

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

bool catalogueLess(const Engine &a, const Engine &b)
{
    if (a.order != b.order)
        return a.order < b.order;
    return TextUtils::codePointLess(a.name, b.name);
}

template<typename T>
bool assignIfChanged(T &member, T value)
{
    if (member == value)
        return false;
    member = std::move(value);
    return true;
}

// A name the editor may rename an engine to: a plain file name inside "engines".
bool isSafeEngineID(const QString &id)
{
    return !id.contains(QLatin1Char('/')) && !id.startsWith(QLatin1Char('.')) && !id.contains(QChar(0));
}

} // namespace

QString ContextLibrary::enginesFolder() const
{
    return root_ + QStringLiteral("/engines");
}

void ContextLibrary::reloadEngines(bool force)
{
    const QFileInfoList listed = QDir(enginesFolder()).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QFileInfoList entries;
    std::optional<QDateTime> newest;
    for (const QFileInfo &info : listed) {
        if (info.suffix() != kMd)
            continue;
        entries.append(info);
        const QDateTime modified = info.lastModified();
        if (modified.isValid() && (!newest || modified > *newest))
            newest = modified;
    }
    // The count is part of the stamp, so adding or removing a file whose date
    // is older than the newest still counts as a change.
    std::optional<QDateTime> stamp;
    if (newest)
        stamp = newest->addSecs(entries.size());
    if (!force && stamp == enginesStamp_)
        return;
    enginesStamp_ = stamp;

    QList<Engine> loaded;
    QStringList warnings;
    for (const QFileInfo &info : entries) {
        const auto text = TextUtils::readUtf8(info.filePath());
        if (!text) {
            warnings.append(info.fileName() + QStringLiteral(": can't read the file"));
            continue;
        }
        auto parsed = Engine::parse(*text, info.absoluteFilePath());
        if (const auto *error = std::get_if<Engine::LoadError>(&parsed)) {
            warnings.append(info.fileName() + QStringLiteral(": ") + error->message);
            continue;
        }
        Engine engine = std::get<Engine>(std::move(parsed));
        // Files are moved out of a watch folder: one that holds the library
        // or the user's whole home would empty them. The engine stays, idle.
        if (engine.watch) {
            if (const auto why = WatchFolder::refusal(*engine.watch, root_)) {
                warnings.append(info.fileName() + QStringLiteral(": not watching ") + *engine.watch
                                + QStringLiteral(", it is ") + *why);
                engine.watch.reset();
            }
        }
        loaded.append(std::move(engine));
    }
    std::stable_sort(loaded.begin(), loaded.end(), catalogueLess);

    QList<Engine> visible;
    QList<Engine> hidden;
    for (Engine &engine : loaded)
        (engine.hidden ? hidden : visible).append(std::move(engine));
    if (assignIfChanged(engines_, std::move(visible)))
        emit enginesChanged();
    if (assignIfChanged(systemEngines_, std::move(hidden)))
        emit systemEnginesChanged();
    if (assignIfChanged(engineWarnings_, std::move(warnings)))
        emit engineWarningsChanged();
}

std::optional<Engine> ContextLibrary::engine(const QString &id) const
{
    for (const QList<Engine> *list : {&engines_, &systemEngines_}) {
        for (const Engine &e : *list) {
            if (e.id == id)
                return e;
        }
    }
    return std::nullopt;
}

QList<Engine> ContextLibrary::engines(EngineScope scope) const
{
    QList<Engine> result;
    std::copy_if(engines_.begin(), engines_.end(), std::back_inserter(result),
                 [scope](const Engine &e) { return e.scope == scope; });
    return result;
}

QList<Engine> ContextLibrary::enginesSuggestedAt(const QString &place) const
{
    QList<Engine> result;
    std::copy_if(engines_.begin(), engines_.end(), std::back_inserter(result),
                 [&place](const Engine &e) { return e.suggest.contains(place); });
    return result;
}

QList<Engine> ContextLibrary::handoffEngines() const
{
    QList<Engine> result = engines(EngineScope::meeting);
    result.removeIf([](const Engine &e) { return e.suggest.contains(QStringLiteral("live")); });
    return result;
}

QList<Engine> ContextLibrary::autoEngines() const
{
    QList<Engine> result = engines(EngineScope::meeting);
    result.removeIf([](const Engine &e) { return !e.autoRun; });
    return result;
}

std::optional<Engine> ContextLibrary::enhanceEngine() const
{
    const QList<Engine> autos = autoEngines();
    for (const Engine &e : autos) {
        if (e.id == QStringLiteral("notes"))
            return e;
    }
    if (!autos.isEmpty())
        return autos.first();
    return engine(QStringLiteral("notes"));
}

Engine::ParseResult ContextLibrary::saveEngine(const QString &text, const QString &path,
                                               const std::optional<QString> &renameTo)
{
    QString target = path;
    const QString currentID = QFileInfo(path).completeBaseName();
    if (renameTo && !renameTo->isEmpty() && *renameTo != currentID) {
        if (!isSafeEngineID(*renameTo))
            return Engine::LoadError{QStringLiteral("can't rename to ") + *renameTo
                                     + QStringLiteral(": an engine name can't hold \"/\" or start with \".\"")};
        const QString renamed = enginesFolder() + QLatin1Char('/') + *renameTo + QStringLiteral(".md");
        if (!QFileInfo::exists(renamed) && !QFileInfo(renamed).isSymLink())
            target = renamed;
    }

    auto parsed = Engine::parse(text, target);
    if (std::holds_alternative<Engine::LoadError>(parsed))
        return parsed;
    if (target == path && TextUtils::readUtf8(path) == text)
        return parsed;

    QString error;
    if (!TextUtils::writeAtomically(target, text.toUtf8(), &error))
        return Engine::LoadError{QStringLiteral("can't write ") + fileName(target) + QStringLiteral(": ") + error};
    if (target != path)
        QFile::remove(path);
    reloadEngines(true);
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("library"), QStringLiteral("saved engine ") + fileName(target));
    if (const auto saved = engine(QFileInfo(target).completeBaseName()))
        return *saved;
    return parsed;
}

QString ContextLibrary::engineTemplate(const QString &id)
{
    return QStringList{
        QStringLiteral("---"),
        QStringLiteral("name: New engine"),
        QStringLiteral("shortcut: ") + id,
        QStringLiteral("icon: wand.and.stars"),
        // Empty: the editor shows its hint "What it does, in one line" in the
        // field, and a hint is never saved as the engine's description.
        QStringLiteral("description: "),
        QStringLiteral("scope: meeting"),
        QStringLiteral("result: chat"),
        QStringLiteral("suggest: [notes, ask]"),
        QStringLiteral("auto: false"),
        QStringLiteral("model: sonnet"),
        QStringLiteral("inputs: [transcript, notes]"),
        QStringLiteral("version: 1"),
        QStringLiteral("---"),
        QStringLiteral("You help the person labeled \"Me\" after a call."),
        QString(),
        QStringLiteral("Say what to write, in what order, and how long. Use MY NOTES as the spine and the "
                       "TRANSCRIPT for detail."),
        QStringLiteral("Never invent facts."),
    }.join(QLatin1Char('\n'));
}

std::optional<Engine> ContextLibrary::createEngine()
{
    QString id = QStringLiteral("new-engine");
    const auto taken = [this](const QString &name) {
        const QString path = enginesFolder() + QLatin1Char('/') + name + QStringLiteral(".md");
        return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    };
    for (int n = 2; taken(id); ++n)
        id = QStringLiteral("new-engine-") + QString::number(n);
    if (!TextUtils::writeAtomically(enginesFolder() + QLatin1Char('/') + id + QStringLiteral(".md"),
                                    engineTemplate(id).toUtf8()))
        return std::nullopt;
    reloadEngines(true);
    return engine(id);
}

void ContextLibrary::discardIfTemplate(const Engine &engine)
{
    const auto text = TextUtils::readUtf8(engine.url);
    if (!text || *text != engineTemplate(engine.id))
        return;
    QFile::remove(engine.url);
    reloadEngines(true);
}

void ContextLibrary::deleteEngine(const Engine &engine, QObject *context, Done done)
{
    const QString name = fileName(engine.url);
    std::function<void()> markDeleted;
    if (builtInEngineFiles().contains(name)) {
        // A built-in engine the user deleted is not installed again.
        markDeleted = [this, name] {
            QHash<QString, QString> state = readInstalledEngines();
            state.insert(name, QStringLiteral("deleted"));
            setInstalledEngines(state);
        };
    }
    done = toContext(context, std::move(done));
    trashInBackground(engine.url, this, [this, name, done](bool ok, const QString &reason) {
        if (ok) {
            reloadEngines(true);
            AppLog::write(QStringLiteral("INFO"), QStringLiteral("library"), QStringLiteral("deleted engine ") + name);
        }
        if (done)
            done(ok, reason);
    }, markDeleted);
}

QString ContextLibrary::engineText(const QString &original, const QList<FieldSetting> &setting,
                                   const std::optional<QString> &prompt)
{
    // The file is edited as LF text and keeps its own breaks (CR LF, CR
    // alone or a mix): the block is found, and unchanged lines stay as they were.
    const QString text = LineBreaks::toLf(original);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList front;
    std::optional<QString> oldBody;
    const qsizetype close = Frontmatter::closingLine(lines);
    if (TextUtils::trimSpacesAndTabs(lines.first()) == QStringLiteral("---") && close > 0) {
        front = lines.mid(1, close - 1);
        oldBody = lines.mid(close + 1).join(QLatin1Char('\n'));
    }

    for (const auto &[key, value] : setting) {
        const QString &name = key;  // a structured binding cannot be captured by every compiler
        const auto found = std::find_if(front.begin(), front.end(),
                                         [&name](const QString &line) { return Frontmatter::lineKey(line) == name; });
        if (found != front.end()) {
            if (value)
                *found = key + QStringLiteral(": ") + *value;
            else
                front.erase(found);
        } else if (value) {
            const auto version = std::find_if(front.begin(), front.end(), [](const QString &line) {
                return Frontmatter::lineKey(line) == QStringLiteral("version");
            });
            front.insert(version, key + QStringLiteral(": ") + *value);
        }
    }

    const QString candidate = prompt ? LineBreaks::toLf(*prompt) : oldBody.value_or(QString());
    QString body;
    if (oldBody && Frontmatter::trimWhitespace(candidate) == Frontmatter::trimWhitespace(*oldBody)) {
        body = *oldBody;
    } else {
        body = Frontmatter::trimWhitespace(candidate);
        if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
            body += QLatin1Char('\n');
    }
    QStringList head{QStringLiteral("---")};
    head << front << QStringLiteral("---");
    return LineBreaks::carried(original, head.join(QLatin1Char('\n')) + QLatin1Char('\n') + body);
}
