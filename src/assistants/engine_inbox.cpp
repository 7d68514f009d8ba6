#include "assistants/engine_inbox.h"

#include "agents/agent_pause.h"
#include "agents/ai_provider.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/engine_input.h"
#include "library/library_writes.h"
#include "library/media_file.h"
#include "library/text_utils.h"
#include "library/watch_folder.h"
#include "library/workers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QtConcurrent>

#include <memory>

#include <dirent.h>

namespace {

const QString kTag = QStringLiteral("inbox");
constexpr qint64 kSettleSeconds = 5;
// A folder that cannot be watched is looked at this often; a watched one
// (which may sit on a share whose changes are not told) at the slower.
constexpr int kUnwatchedLookMs = 15 * 1000;
constexpr int kWatchedLookMs = 5 * 60 * 1000;
constexpr double kDefaultTimeout = 600;
constexpr qsizetype kContentsLength = 200000;
// Enough bytes for the contents at any UTF-8 width.
constexpr qint64 kContentsBytes = 4 * kContentsLength + 4;
constexpr qsizetype kNameBytes = 255;

std::unique_ptr<EngineInbox> &slot()
{
    static std::unique_ptr<EngineInbox> instance;
    return instance;
}

void info(const QString &message)
{
    AppLog::write(QStringLiteral("INFO"), kTag, message);
}

void error(const QString &message)
{
    AppLog::write(QStringLiteral("ERROR"), kTag, message);
}

// A file name as it goes into a log line or the agent's context: every
// control character, line or paragraph separator is written as an escape
// ("\n", "\u2028"), so no name can start a line of its own.
QString oneLine(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const auto category = c.category();
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (category == QChar::Other_Control || category == QChar::Separator_Line
                 || category == QChar::Separator_Paragraph)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool writeText(const QString &path, const QString &text, QString *why = nullptr)
{
    return TextUtils::writeAtomically(path, text.toUtf8(), why);
}

// Appends to a file, making it when it is missing.
bool append(const QString &text, const QString &path)
{
    if (LibraryWrites::refusal(path, LibraryWrites::Way::InPlace))
        return false;
    QFile file(path); // writes: the engine's list of files it has seen
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QByteArray bytes = text.toUtf8();
        const bool ok = file.write(bytes) == bytes.size();
        file.close();
        return ok;
    }
    return writeText(path, text);
}

// Drops a UTF-8 sequence cut off by the end of a prefix.
void dropCutSequence(QByteArray &bytes)
{
    for (qsizetype back = 1; back <= 4 && back <= bytes.size(); ++back) {
        const uchar c = uchar(bytes.at(bytes.size() - back));
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        const int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        if (length > back)
            bytes.chop(back);
        return;
    }
}

// A file whose name is not UTF-8 cannot be named by the app at all (the
// folder listing leaves it out), so it stays in the watch folder; the log
// says so once per file, so the user knows to rename it.
void tellUndecodableNames(const QString &folder)
{
    static QSet<QByteArray> told;
    const QByteArray path = QFile::encodeName(folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString shown = decoder.decode(name);
        if (!decoder.hasError() || told.contains(path + '/' + name))
            continue;
        told.insert(path + '/' + name);
        error(oneLine(folder) + QStringLiteral(": left ") + oneLine(shown)
              + QStringLiteral(" alone, its name is not valid UTF-8; rename it to have it taken"));
    }
    ::closedir(dir);
}

} // namespace

// What the worker did with a dropped file.
struct EngineInbox::Taken
{
    bool moved = false;
    QString error;                // why the move failed
    QString digest;               // empty when the moved file could not be read
    std::optional<QString> text;  // the start of the file when it is UTF-8 text
};

namespace {

// Moves the file (a copy and a removal across file systems), then hashes it
// in chunks and reads the start of it. Runs on a worker.
EngineInbox::Taken take(const QString &file, const QString &destination);

} // namespace

EngineInbox &EngineInbox::shared()
{
    if (!slot())
        slot().reset(new EngineInbox());
    return *slot();
}

void EngineInbox::resetShared()
{
    slot().reset();
}

QString EngineInbox::inboxFolder()
{
    return ContextLibrary::shared().root() + QStringLiteral("/inbox");
}

void EngineInbox::setRunning(const QString &engineID, const std::optional<QString> &file)
{
    if (file)
        running_.insert(engineID, *file);
    else
        running_.remove(engineID);
    emit runningChanged();
    // The engine is free: its folder's next file goes next.
    if (!file && timer_)
        QMetaObject::invokeMethod(this, &EngineInbox::scan, Qt::QueuedConnection);
}

void EngineInbox::start()
{
    if (timer_)
        return;
    markInterrupted();
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &EngineInbox::scan);
    folders_ = new QFileSystemWatcher(this);
    connect(folders_, &QFileSystemWatcher::directoryChanged, this, &EngineInbox::scan);
    connect(&ContextLibrary::shared(), &ContextLibrary::systemEnginesChanged, this, &EngineInbox::scan);
    scan();
}

bool EngineInbox::follow(const QStringList &folders)
{
    const QStringList watched = folders_->directories();
    for (const QString &folder : watched)
        if (!folders.contains(folder))
            folders_->removePath(folder);
    bool all = true;
    for (const QString &folder : folders)
        if (!watched.contains(folder) && !(QFileInfo(folder).isDir() && folders_->addPath(folder)))
            all = false;
    return all;
}

AIProvider EngineInbox::agentFor(const Engine &engine)
{
    // Tools need Claude Code; the setting decides only for engines without.
    return engine.tools.isEmpty() ? AIProvider::preferred() : AIProvider(AIProvider::claude);
}

AgentPause::Runner EngineInbox::runner(const Engine &engine)
{
    return {kTag, QStringLiteral("watch folder of ") + engine.id};
}

void EngineInbox::retry(const Engine &engine, const QString &file, const QString &runFolder, const QString &digest,
                        const std::optional<QString> &text)
{
    const auto again = [=, self = QPointer<EngineInbox>(this)] {
        if (self)
            self->retry(engine, file, runFolder, digest, text);
    };
    if (AgentPause::shared().mayRun(agentFor(engine), runner(engine), again))
        run(engine, file, runFolder, digest, text);
}

void EngineInbox::scan()
{
    // Nothing is taken while recording: looked at again every 15 s.
    if (hooks.isRecording()) {
        if (timer_)
            timer_->start(kUnwatchedLookMs);
        return;
    }
    const QDateTime now = hooks.now();
    const QString root = ContextLibrary::shared().root();
    QStringList folders;
    QDateTime settles;  // the first moment a file not yet settled is
    for (const Engine &engine : ContextLibrary::shared().systemEngines()) {
        if (!engine.watch)
            continue;
        // The catalogue refuses these with a warning; a library moved since
        // the engines were read must not be emptied either.
        if (WatchFolder::refusal(*engine.watch, root))
            continue;
        folders << *engine.watch;
        if (running_.contains(engine.id))
            continue;
        QDateTime settling;
        const auto file = nextFile(*engine.watch, now, stuck_ + claiming_, &settling);
        if (settling.isValid() && (!settles.isValid() || settling < settles))
            settles = settling;
        // While its agent is paused a file stays in the folder; the pause
        // tries the agent and says when it works again.
        const auto again = [self = QPointer<EngineInbox>(this)] {
            if (self)
                self->scan();
        };
        if (file && AgentPause::shared().mayRun(agentFor(engine), runner(engine), again))
            claim(engine, *file);
    }
    if (!timer_)
        return;
    qint64 wait = follow(folders) ? kWatchedLookMs : kUnwatchedLookMs;
    // A second after a file settles, the pass that takes it.
    if (settles.isValid())
        wait = std::clamp<qint64>(now.msecsTo(settles) + 1000, 0, wait);
    timer_->start(int(wait));
}

std::optional<QString> EngineInbox::nextFile(const QString &folder, const QDateTime &now, const QSet<QString> &skip,
                                             QDateTime *settles)
{
    if (settles)
        *settles = QDateTime();
    QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    tellUndecodableNames(folder);
    std::optional<QString> best;
    QDateTime bestTime;
    const QDateTime settled = now.addSecs(-kSettleSeconds);
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // Hidden files are never taken (there are no cloud placeholders to
        // download here).
        if (entry.fileName().startsWith(QLatin1Char('.')) || skip.contains(entry.filePath()))
            continue;
        if (!entry.isFile() || entry.isSymLink()) {
            // Never taken; a FIFO, device or socket (also behind a link) is
            // told once by the reader's check.
            if (!entry.isDir())
                TextUtils::isRegularFile(entry.filePath());
            continue;
        }
        const QDateTime modified = entry.lastModified();
        if (modified.isValid() && modified >= settled && settles
            && (!settles->isValid() || modified.addSecs(kSettleSeconds) < *settles))
            *settles = modified.addSecs(kSettleSeconds);
        if (!modified.isValid() || modified >= settled)
            continue;
        if (!best || modified < bestTime) {
            best = entry.filePath();
            bestTime = modified;
        }
    }
    return best;
}

QString EngineInbox::runFolderName(const QDateTime &claimed, const QString &fileName)
{
    const QString stamp = claimed.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? fileName.left(dot) : fileName;
    for (QChar &c : base)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    // Room for the stamp, "-" and a "-NN" a clash may add.
    const qsizetype room = kNameBytes - stamp.size() - 1 - 4;
    while (base.toUtf8().size() > room) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return stamp + QLatin1Char('-') + base;
}

void EngineInbox::claim(const Engine &engine, const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    const QString engineFolder = inboxFolder() + QLatin1Char('/') + engine.id;
    const QString base = runFolderName(hooks.now(), name);
    QString runFolder = engineFolder + QLatin1Char('/') + base;
    for (int n = 2; QFileInfo::exists(runFolder); ++n)
        runFolder = engineFolder + QLatin1Char('/') + base + QStringLiteral("-%1").arg(n);

    if (!LibraryWrites::makeFolder(runFolder)) {
        claimed(engine, file, runFolder, Taken{false, QStringLiteral("the run folder could not be made"), {}, {}});
        return;
    }
    claiming_.insert(file);
    setRunning(engine.id, name);
    const QString destination = runFolder + QLatin1Char('/') + name;
    auto *watcher = new QFutureWatcher<Taken>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, engine, file, runFolder] {
        watcher->deleteLater();
        claiming_.remove(file);
        claimed(engine, file, runFolder, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [file, destination] { return take(file, destination); }));
}

void EngineInbox::claimed(const Engine &engine, const QString &file, const QString &runFolder, const Taken &taken)
{
    const QString name = QFileInfo(file).fileName();
    if (!taken.moved) {
        stuck_.insert(file);
        // The run's own scratch folder, off the main thread.
        Workers::pool()->start([runFolder] { QDir(runFolder).removeRecursively(); });
        error(engine.id + QStringLiteral(": couldn't take ") + oneLine(name) + QStringLiteral(" from ") + oneLine(*engine.watch)
              + QStringLiteral(": ") + taken.error);
        setRunning(engine.id, std::nullopt);
        return;
    }
    if (!taken.digest.isEmpty()) {
        const QString earlier = seen(QFileInfo(runFolder).path()).value(taken.digest);
        if (!earlier.isEmpty()) {
            writeText(runFolder + QStringLiteral("/error.txt"),
                      QStringLiteral("Skipped: same content as the run in ") + earlier
                          + QStringLiteral(". Rename or change the file to run it again.\n"));
            info(engine.id + QStringLiteral(": skipped ") + oneLine(name) + QStringLiteral(", same as ") + oneLine(earlier));
            setRunning(engine.id, std::nullopt);
            return;
        }
    }
    run(engine, runFolder + QLatin1Char('/') + name, runFolder, taken.digest, taken.text);
}

void EngineInbox::run(const Engine &engine, const QString &file, const QString &runFolder, const QString &digest,
                      const std::optional<QString> &text)
{
    const QString name = QFileInfo(file).fileName();
    const QDateTime started = hooks.now();
    info(engine.id + QStringLiteral(": started on ") + oneLine(name)
         + (engine.tools.isEmpty() ? QString() : QStringLiteral(" with tools ") + engine.tools.join(QStringLiteral(", "))));
    hooks.message(engine.name + QStringLiteral(": working on ") + name, false, 4);

    AgentRequest request;
    request.context = QStringLiteral("# INBOX FILE\nPath: ") + oneLine(file) + QStringLiteral("\nName: ") + oneLine(name)
                      + QStringLiteral("\nArrived: ") + TextUtils::localDateTime(started, true, QLocale())
                      + QStringLiteral("\n\n## CONTENTS\n")
                      + text.value_or(QStringLiteral("(not text; open it from the path if you need it)"));
    request.systemPrompt = EngineInput::systemPrompt(engine, engine.usesVoice ? hooks.voice() : std::nullopt);
    request.instruction = QStringLiteral("Run the ") + engine.name + QStringLiteral(" engine on the inbox file described in stdin.");
    request.model = engine.model;
    request.tools = engine.tools;
    request.workingDirectory = engine.workdir.value_or(runFolder);
    request.timeout = engine.timeout.value_or(kDefaultTimeout);
    const AIProvider agent = agentFor(engine);

    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto *watcher = new QFutureWatcher<AgentResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [=, this] {
        watcher->deleteLater();
        const AgentResult result = watcher->result();
        // A failure every file would meet keeps this one: it runs again once
        // the agent may, and the folder's other files wait behind it.
        const auto again = [=, self = QPointer<EngineInbox>(this)] {
            if (self)
                self->retry(engine, file, runFolder, digest, text);
        };
        if (!result.ok() && AgentPause::shared().held(agent, *result.failure, runner(engine), again))
            return;
        finish(engine, file, runFolder, digest, result.answer,
               result.ok() ? std::nullopt : std::optional<QString>(result.failure->description()),
               clock->elapsed() / 1000);
    });
    watcher->setFuture(agent.runAsync(request));
}

void EngineInbox::finish(const Engine &engine, const QString &file, const QString &runFolder, const QString &digest,
                         const QString &answer, const std::optional<QString> &failure, qint64 seconds)
{
    const QString name = QFileInfo(file).fileName();
    std::optional<QString> why = failure;
    if (!why) {
        // A result that is not on disk is a failed run, and its digest is
        // not recorded, so the same file may run again.
        QString writeError;
        if (writeText(runFolder + QStringLiteral("/result.md"), answer + QLatin1Char('\n'), &writeError)) {
            if (!digest.isEmpty()
                && !append(digest + QLatin1Char(' ') + QFileInfo(runFolder).fileName() + QLatin1Char('\n'),
                           QFileInfo(runFolder).path() + QStringLiteral("/seen.txt")))
                error(engine.id + QStringLiteral(": seen.txt could not be written"));
            info(engine.id + QStringLiteral(": done with ") + oneLine(name) + QStringLiteral(" in %1s").arg(seconds));
            hooks.message(engine.name + QStringLiteral(": done. ") + firstLine(answer), false, 4);
            setRunning(engine.id, std::nullopt);
            return;
        }
        why = QStringLiteral("result.md could not be written: ") + writeError;
    }
    writeText(runFolder + QStringLiteral("/error.txt"), QStringLiteral("Failed: ") + *why + QLatin1Char('\n'));
    error(engine.id + QStringLiteral(": failed on ") + oneLine(name) + QStringLiteral(": ") + *why);
    hooks.message(engine.name + QStringLiteral(" failed: ") + *why, true, 10);
    setRunning(engine.id, std::nullopt);
}

void EngineInbox::markInterrupted()
{
    const QDir inbox(inboxFolder());
    for (const QFileInfo &engineFolder : inbox.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        for (const QFileInfo &run :
             QDir(engineFolder.filePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
            const QDir folder(run.filePath());
            if (folder.exists(QStringLiteral("result.md")) || folder.exists(QStringLiteral("error.txt")))
                continue;
            writeText(folder.filePath(QStringLiteral("error.txt")),
                      QStringLiteral("Interrupted: Corvalint Bar quit while this ran. Check what it did before you "
                                     "drop the file in again.\n"));
            info(engineFolder.fileName() + QStringLiteral(": marked ") + run.fileName() + QStringLiteral(" interrupted"));
        }
    }
}

QHash<QString, QString> EngineInbox::seen(const QString &engineFolder)
{
    QHash<QString, QString> map;
    const QString text = TextUtils::readUtf8(engineFolder + QStringLiteral("/seen.txt")).value_or(QString());
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        while (start < line.size() && TextUtils::isBlank(line.at(start)))
            ++start;
        qsizetype blank = start;
        while (blank < line.size() && !TextUtils::isBlank(line.at(blank)))
            ++blank;
        if (blank >= line.size() - 1)
            continue;
        map.insert(line.mid(start, blank - start), line.mid(blank + 1));
    }
    return map;
}

QString EngineInbox::firstLine(const QString &text)
{
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.trimmed().isEmpty())
            continue;
        const QString cut = TextUtils::trimWhere(
            line, [](QChar c) { return c == QLatin1Char('#') || c == QLatin1Char('*') || TextUtils::isBlank(c); });
        return TextUtils::leftGraphemes(cut, 90);
    }
    return QString();
}

namespace {

EngineInbox::Taken take(const QString &file, const QString &destination)
{
    EngineInbox::Taken taken;
    // Only a regular file is taken: a FIFO or device dropped in the folder
    // stays where it is (the reader logs it), and the file is read through a
    // descriptor of the bounded reader in case another was swapped in after.
    if (!TextUtils::isRegularFile(file)) {
        taken.error = QStringLiteral("not a regular file");
        return taken;
    }
    if (!TextUtils::moveFile(file, destination, &taken.error))
        return taken;
    taken.moved = true;
    const int fd = TextUtils::openForReading(destination);
    if (fd < 0)
        return taken;
    QFile moved; // reads: a descriptor from openForReading
    if (!moved.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return taken;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&moved))
        return taken;
    taken.digest = QString::fromLatin1(hash.result().toHex());
    if (!moved.seek(0))
        return taken;
    QByteArray start = moved.read(kContentsBytes);
    if (!moved.atEnd())
        dropCutSequence(start);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(start);
    // Text is valid UTF-8 without NULs; a sparse or binary file is neither.
    if (!decoder.hasError() && !start.contains('\0'))
        taken.text = TextUtils::leftGraphemes(text, kContentsLength);
    return taken;
}

} // namespace
