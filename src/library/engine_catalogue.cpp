// The engine catalogue of ContextLibrary: loading the "engines" folder,
// look-ups for other subsystems, and the editor's file operations.
#include "library/context_library.h"

#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/frontmatter.h"
#include "library/line_breaks.h"
#include "library/text_utils.h"
#include "library/watch_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <variant>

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

namespace {

// Where a save puts the engine's text: the new name when the rename asks for
// one that is free, else the file's own path; an error for a name that is no
// engine's file name.
std::variant<QString, Engine::LoadError> saveTarget(const QString &folder, const QString &path,
                                                    const std::optional<QString> &renameTo)
{
    const QString currentID = QFileInfo(path).completeBaseName();
    if (!renameTo || renameTo->isEmpty() || *renameTo == currentID)
        return path;
    if (!isSafeEngineID(*renameTo))
        return Engine::LoadError{QStringLiteral("can't rename to ") + *renameTo
                                 + QStringLiteral(": an engine name can't hold \"/\" or start with \".\"")};
    const QString renamed = folder + QLatin1Char('/') + *renameTo + QStringLiteral(".md");
    if (!QFileInfo::exists(renamed) && !QFileInfo(renamed).isSymLink())
        return renamed;
    return path;
}

// Writes the engine's text to its place (and removes the old file when it
// moved), on whatever thread: the place, or why it was not written. A text
// that does not parse, or that the file holds already, is not written
// (`wrote` tells).
std::variant<QString, Engine::LoadError> writeEngine(const QString &folder, const QString &text, const QString &path,
                                                     const std::optional<QString> &renameTo,
                                                     const BackgroundWriter::Disk &disk, bool *wrote)
{
    *wrote = false;
    auto target = saveTarget(folder, path, renameTo);
    if (const auto *error = std::get_if<Engine::LoadError>(&target))
        return *error;
    const QString to = std::get<QString>(target);
    const auto parsed = Engine::parse(text, to);
    if (const auto *error = std::get_if<Engine::LoadError>(&parsed))
        return *error;
    if (to == path && TextUtils::readUtf8(path) == text)
        return to;
    QString error;
    if (!disk(to, text.toUtf8(), &error))
        return Engine::LoadError{QStringLiteral("can't write ") + fileName(to) + QStringLiteral(": ") + error};
    // The old name goes in its own turn: this runs in the save's update of it.
    if (to != path && !TextUtils::removeFile(path, &error))
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                      QStringLiteral("saved engine ") + fileName(to) + QStringLiteral(" but could not remove ")
                          + fileName(path) + QStringLiteral(": ") + error);
    *wrote = true;
    return to;
}

} // namespace

Engine::ParseResult ContextLibrary::engineSaved(const QString &text, const QString &target, bool wrote)
{
    if (!wrote)
        return Engine::parse(text, target);
    reloadEngines(true);
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("library"), QStringLiteral("saved engine ") + fileName(target));
    if (const auto saved = engine(QFileInfo(target).completeBaseName()))
        return *saved;
    return Engine::parse(text, target);
}

Engine::ParseResult ContextLibrary::saveEngine(const QString &text, const QString &path,
                                               const std::optional<QString> &renameTo)
{
    bool wrote = false;
    const auto written = writeEngine(enginesFolder(), text, path, renameTo, TextUtils::writeAtomically, &wrote);
    if (const auto *error = std::get_if<Engine::LoadError>(&written))
        return *error;
    return engineSaved(text, std::get<QString>(written), wrote);
}

void ContextLibrary::saveEngineInBackground(const QString &text, const QString &path,
                                            const std::optional<QString> &renameTo, QObject *context, EngineSaved done)
{
    // Checked at once: a text that does not parse is told without a wait.
    const auto parsed = Engine::parse(text, path);
    if (const auto *error = std::get_if<Engine::LoadError>(&parsed)) {
        const Engine::LoadError failure = *error;
        if (context)
            QMetaObject::invokeMethod(context, [done, failure] { done(failure); }, Qt::QueuedConnection);
        else
            done(failure);
        return;
    }
    auto outcome = std::make_shared<std::variant<QString, Engine::LoadError>>(path);
    auto wrote = std::make_shared<bool>(false);
    BackgroundWriter::shared().update(
        path,
        [folder = enginesFolder(), text, path, renameTo, outcome, wrote](const BackgroundWriter::Disk &disk,
                                                                         QString *error) {
            *outcome = writeEngine(folder, text, path, renameTo, disk, wrote.get());
            if (const auto *failed = std::get_if<Engine::LoadError>(&*outcome)) {
                *error = failed->message;
                return false;
            }
            return true;
        },
        context,
        [self = QPointer<ContextLibrary>(this), text, outcome, wrote, done](bool, const QString &) {
            if (const auto *failed = std::get_if<Engine::LoadError>(&*outcome))
                done(*failed);
            else if (self)
                done(self->engineSaved(text, std::get<QString>(*outcome), *wrote));
        });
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

namespace {

// Writes the template of a new engine under the first free name; its id, or
// none when the file could not be written.
std::optional<QString> writeNewEngine(const QString &folder, const BackgroundWriter::Disk &disk, QString *error)
{
    QString id = QStringLiteral("new-engine");
    const auto taken = [&folder](const QString &name) {
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".md");
        return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    };
    for (int n = 2; taken(id); ++n)
        id = QStringLiteral("new-engine-") + QString::number(n);
    if (!disk(folder + QLatin1Char('/') + id + QStringLiteral(".md"), ContextLibrary::engineTemplate(id).toUtf8(), error))
        return std::nullopt;
    return id;
}

} // namespace

std::optional<Engine> ContextLibrary::createEngine()
{
    const auto id = writeNewEngine(enginesFolder(), TextUtils::writeAtomically, nullptr);
    if (!id)
        return std::nullopt;
    reloadEngines(true);
    return engine(*id);
}

void ContextLibrary::createEngineInBackground(QObject *context, std::function<void(std::optional<Engine>)> done)
{
    // One queue for every new engine, so that two never take the same name.
    auto id = std::make_shared<std::optional<QString>>();
    const QString folder = enginesFolder();
    BackgroundWriter::shared().update(
        folder + QStringLiteral("/new-engine.md"),
        [folder, id](const BackgroundWriter::Disk &disk, QString *error) {
            *id = writeNewEngine(folder, disk, error);
            return id->has_value();
        },
        context,
        [self = QPointer<ContextLibrary>(this), id, done](bool ok, const QString &error) {
            if (!ok || !self) {
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                              QStringLiteral("could not make a new engine: ") + error);
                done(std::nullopt);
                return;
            }
            self->reloadEngines(true);
            done(self->engine(**id));
        });
}

void ContextLibrary::discardIfTemplate(const Engine &engine)
{
    const QString path = engine.url;
    const QString untouched = engineTemplate(engine.id);
    // In the file's turn: a save of the user's queued before this keeps it.
    BackgroundWriter::shared().remove(
        path, this,
        [this, path](bool ok, const QString &error) {
            if (!ok)
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                              QStringLiteral("could not discard the new engine ") + fileName(path)
                                  + QStringLiteral(": ") + error);
            reloadEngines(true);
        },
        [untouched](const QString &file) { return TextUtils::readUtf8(file) == untouched; });
}

void ContextLibrary::deleteEngine(const Engine &engine, QObject *context, Done done)
{
    const QString name = fileName(engine.url);
    const bool builtIn = builtInEngineFiles().contains(name);
    done = toContext(context, std::move(done));
    trashInBackground(
        engine.url, this,
        [this, name, done](bool ok, const QString &reason) {
            if (ok) {
                reloadEngines(true);
                AppLog::write(QStringLiteral("INFO"), QStringLiteral("library"), QStringLiteral("deleted engine ") + name);
            }
            if (done)
                done(ok, reason);
        },
        [this, name, builtIn] {
            // A built-in engine the user deleted is not installed again.
            if (!builtIn)
                return;
            QHash<QString, QString> state = readInstalledEngines();
            state.insert(name, QStringLiteral("deleted"));
            setInstalledEngines(state);
        });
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
