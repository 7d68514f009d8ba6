#pragma once
#include "library/folder_watch.h"
#include "library/capture_index.h"
#include "library/capture_list.h"
#include "library/capture_record.h"
#include "library/engine.h"
#include "library/voices.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The library store: the root folder, the loaded captures and the basic
// operations on them. One instance (shared()), used on the main thread.
// Nothing here reports file errors to the user: failed writes and moves are
// ignored, and a capture whose meta.json cannot be read is left out of the
// list (and never touched on disk).
class ContextLibrary : public QObject
{
    Q_OBJECT
public:
    static ContextLibrary &shared();
    // Tests: drops the shared instance so the next shared() reads PELKO_ROOT anew.
    static void resetShared();

    // PELKO_ROOT when set and not empty, else ~/Pelko.
    static QString rootFromEnvironment();

    explicit ContextLibrary(const QString &root, QObject *parent = nullptr);
    ~ContextLibrary() override;

    QString root() const { return root_; }
    // The library folder as every text shown to the user names it ("~/Pelko",
    // or wherever PELKO_ROOT points, home shortened).
    QString shownRoot() const;
    QString capturesFolder() const;

    // Newest start first. Copying it is cheap (records are shared).
    const CaptureList &captures() const { return captures_.list(); }

    // The steps of the layers above the library that bootstrap and the poll
    // take, handed in by the app: packing a capture folder's leftover track
    // files (on a worker thread), starting the memory and reloading it.
    struct Hooks
    {
        std::function<void(const QString &captureFolder)> packTracks;
        std::function<void()> startMemory;
        std::function<void()> reloadMemory;
        // What reloadMemory reads: its folders and single files, watched so
        // that a change there reloads at once.
        std::function<QStringList()> memoryPaths;
        // A watch of the folders that also tells of files written in place;
        // while it watches every folder, the look for changes no event told
        // of comes every ten minutes rather than every 30 s.
        std::function<std::unique_ptr<FolderWatch>()> folderWatch;
    };
    Hooks hooks;

    // Creates the folders, recovers and cleans captures, packs leftover tracks
    // in the background, loads everything, starts the memory and the watch:
    // a change in the engines, the voices or the memory reloads them at once
    // (and once more 2 s later), with a look besides for changes no event
    // tells of (see Hooks::folderWatch).
    void bootstrap();
    // bootstrap() with the captures read, recovered and cleaned up on a
    // worker thread: the engines, voices and memory start at once, the
    // captures, the packing and the poll follow, and `loaded` runs on the
    // main thread once the captures are in place.
    void bootstrapInBackground(std::function<void()> loaded);

    CaptureRecord createCapture(CaptureKind kind, const QString &title, const QStringList &sources, const QDateTime &at);
    // The same with every field of its meta.json given at once (its kind,
    // title, sources and start, and what else is known as it begins): the
    // capture joins the list once, already whole, instead of once more for
    // each save that would follow.
    CaptureRecord createCapture(const CaptureMeta &meta);
    // The same without waiting for the disk: the folder is made on the
    // library's writer, before any file queued for it is written (its
    // meta.json, a transcript, notes) and before a move of it to the Trash;
    // BackgroundWriter::waitFor() on the folder waits for it. A recording's
    // start, on the main thread.
    CaptureRecord createCaptureInBackground(const CaptureMeta &meta);
    // A capture made elsewhere (in the library writer's turn, say), without
    // touching the disk here: the record createCapture() would make, in a
    // folder free on disk and among the names handed out so. Nothing is made
    // and nothing listed: the caller makes the folder and its meta.json, then
    // calls madeElsewhere(), or unreserve() when that failed.
    CaptureRecord reserveCapture(CaptureKind kind, const QString &title, const QStringList &sources,
                                 const QDateTime &at);
    // A reserved capture whose folder and meta.json are there joins the
    // loaded list, where a reload would put it.
    void madeElsewhere(const CaptureRecord &record);
    // A batch of changes (an import's captures) announced once: while held,
    // capturesChanged() waits, and comes once when the last hold is released
    // if anything changed meanwhile. Every hold is released, also when the
    // batch fails.
    void holdAnnouncements();
    void releaseAnnouncements();
    void unreserve(const CaptureRecord &record);
    // Writes meta.json and puts the record in place of the loaded one. False
    // (with the reason in `error`, and logged) when the file could not be
    // written; the loaded record then stays as it was.
    bool save(const CaptureRecord &record, QString *error = nullptr);
    // Like save(), without waiting for the disk: the loaded record changes at
    // once and meta.json is written in the background, after any earlier
    // write of it. A failure is logged as save() logs it, and the loaded
    // record then goes back to what the file holds; `failed` (optional)
    // then runs on the main thread with the reason.
    using WriteFailed = std::function<void(const QString &reason)>;
    void saveInBackground(const CaptureRecord &record, WriteFailed failed = {});
    // What a write or move the caller does not wait for came to: on the
    // thread of the context given with it, and dropped when the context is
    // gone by then.
    using Done = std::function<void(bool ok, const QString &reason)>;
    // saveInBackground(), telling the view that asked: `done` once meta.json
    // holds the record or could not be written (the loaded record then went
    // back to what the file holds).
    void saveWhenWritten(const CaptureRecord &record, QObject *context, Done done);
    // Creating, deleting and forgetting touch the loaded entry of that
    // capture alone; only reloadCaptures() reads every folder again. A folder
    // that could not go to the Trash stays listed (see trash()); false then.
    // Waits for the move: for a caller that may wait, not the main thread.
    bool deleteCapture(const CaptureRecord &record);
    // deleteCapture() without holding the caller: the folder goes to the
    // Trash as trashInBackground() moves it, and leaves the list once it
    // went.
    void deleteCaptureInBackground(const CaptureRecord &record, QObject *context, Done done);
    // Drops a capture whose folder is gone from the loaded list.
    void forget(const CaptureRecord &record);
    std::optional<CaptureRecord> record(const QString &id) const;
    void reloadCaptures();
    static bool isEmpty(const CaptureRecord &record);

    // Writes handoffs/<engineID>.md atomically; false (with the reason in
    // `error`) when it could not be written, the earlier file then stays.
    // A hand-off written is told by captureFilesChanged.
    bool writeHandoff(const QString &text, const QString &engineID, const CaptureRecord &record,
                      QString *error = nullptr);
    // writeHandoff() without holding the caller: the file is written on the
    // library's writer after every earlier write of it, and `done` tells
    // what came of it (a failure is logged too).
    void writeHandoffInBackground(const QString &text, const QString &engineID, const CaptureRecord &record,
                                  QObject *context, Done done);
    QHash<QString, QString> handoffs(const CaptureRecord &record) const;

    // Transcript files.
    void writeTranscript(const QList<TranscriptSegment> &segments, const CaptureRecord &record);
    // Like writeTranscript(), without waiting for the disk: transcript.json
    // and transcript.md are queued on the background writer, each after any
    // earlier write of it; a file that cannot be written is logged and keeps
    // what it held, and `failed` (optional) runs with the reason on the
    // writer's thread.
    static void writeTranscriptInBackground(const QList<TranscriptSegment> &segments, const CaptureRecord &record,
                                            WriteFailed failed = {});
    // Runs `then` on the context's thread once every write queued so far for
    // the capture's meta.json and transcript files has ended.
    static void whenSaved(const QString &folder, QObject *context, std::function<void()> then);
    static QList<TranscriptSegment> merged(const QList<TranscriptSegment> &segments);
    static QString timestamp(double seconds);
    static QString transcriptMarkdown(const QList<TranscriptSegment> &segments, const QString &title);
    static int wordCount(const QString &text);
    // transcript.json of a capture folder; nullopt when missing or unreadable.
    static std::optional<QList<TranscriptSegment>> readTranscript(const QString &folder);
    // meta.json of a capture folder (what a background save is about to
    // write, when one is under way); nullopt when missing or unreadable.
    static std::optional<CaptureMeta> readMeta(const QString &folder);
    // notes.md of a capture folder as UTF-8 (what a background save is about
    // to write, when one is under way); nullopt when missing or unreadable.
    static std::optional<QString> readNotes(const QString &folder);

    // --- What views show, followed on disk ---
    // The captures `viewer` shows from now on (its earlier list is dropped;
    // all of them once it is destroyed): their folders and hand-offs are
    // watched, and a change another program makes to what a view reads of
    // them (meta.json, notes.md, screen.md, session.json, the hand-offs) is
    // told by captureFilesChanged, meta.json read again first.
    void showCaptures(const QObject *viewer, const QStringList &ids);
    // A folder of the library `viewer` shows (empty: none any more), told by
    // folderChanged when an entry in it is made, written, renamed or removed.
    void showFolder(const QObject *viewer, const QString &folder);

    // The background packing started by bootstrap (tests wait on it).
    void waitForPacking();

    // --- Engines (engine_catalogue.cpp, engine_install.cpp) ---
    QString enginesFolder() const;
    const QList<Engine> &engines() const { return engines_; }             // visible, catalogue order
    const QList<Engine> &systemEngines() const { return systemEngines_; } // hidden ones
    const QStringList &engineWarnings() const { return engineWarnings_; }
    // Rereads "engines" when its stamp moved, or always with force.
    void reloadEngines(bool force);
    std::optional<Engine> engine(const QString &id) const;
    QList<Engine> engines(EngineScope scope) const;
    QList<Engine> enginesSuggestedAt(const QString &place) const;
    QList<Engine> handoffEngines() const;
    QList<Engine> autoEngines() const;
    std::optional<Engine> enhanceEngine() const;
    // File names of the built-in engines shipped with the app ("notes.md", ...).
    QSet<QString> builtInEngineFiles() const;

    Engine::ParseResult saveEngine(const QString &text, const QString &path, const std::optional<QString> &renameTo);
    // saveEngine() without holding the caller: a text that does not parse is
    // told at once, with nothing written; else the file is written (and
    // moved) on the library's writer after every earlier write of it, and
    // `done` gets the saved engine, with the engines read again, or the
    // reason it was not saved. On the context's thread, and dropped when the
    // context is gone by then.
    using EngineSaved = std::function<void(const Engine::ParseResult &result)>;
    void saveEngineInBackground(const QString &text, const QString &path, const std::optional<QString> &renameTo,
                                QObject *context, EngineSaved done);
    std::optional<Engine> createEngine();
    // createEngine() without holding the caller: `done` (as above) gets the
    // new engine, or none when its file could not be written.
    void createEngineInBackground(QObject *context, std::function<void(std::optional<Engine>)> done);
    // Removes the engine's file, on the library's writer, while it is still
    // the untouched template of a new engine; the engines are read again.
    void discardIfTemplate(const Engine &engine);
    // Moves the file to the Trash as trashInBackground() does; the engines
    // are read again once it went.
    void deleteEngine(const Engine &engine, QObject *context, Done done);

    // Moves a file or folder the user asked to delete to the Trash. A move
    // that fails leaves it in place: it is logged and told (notRemoved),
    // false is returned, and the caller keeps the item listed. The move
    // runs on the writer's thread of moves and is waited for: for a caller
    // that may wait, not the main thread (trashInBackground()).
    bool trash(const QString &path, QString *error = nullptr);
    // trash() without holding the caller: the move runs on the writer's
    // thread of moves (BackgroundWriter::trash) once every write queued for
    // the path (or below it) has ended, then `afterMove` (optional) runs
    // there too, and `done` on the context's thread. A move that fails is logged and told as trash() tells it.
    void trashInBackground(const QString &path, QObject *context, Done done,
                           std::function<void()> afterMove = {});
    using FieldSetting = QPair<QString, std::optional<QString>>;
    static QString engineText(const QString &text, const QList<FieldSetting> &setting,
                              const std::optional<QString> &prompt);
    static QString engineTemplate(const QString &id);

    // Installs missing built-in engines and upgrades untouched ones (bootstrap).
    void installDefaultEnginesIfNeeded();
    static QString digest(const QString &text);
    // The old text with the new text's extra frontmatter keys and its version.
    static QString merge(const QString &newText, const QString &oldText);
    // Tests: ship built-in engines from another folder, with the digests of
    // texts that "earlier releases" shipped.
    void setBuiltInEngines(const QString &folder, const QHash<QString, QSet<QString>> &prior);

    // --- Writing voices (voices.cpp) ---
    QString voicesFolder() const;
    const QList<Voice> &voices() const { return voices_; }
    void reloadVoices();
    std::optional<Voice> saveVoice(const QString &name, const QString &samples);
    // saveVoice() without holding the caller: the file is written on the
    // library's writer, and `done` gets the voice once it is there (the
    // voices read again), or none when it could not be written. On the
    // context's thread, and dropped when the context is gone by then.
    void saveVoiceInBackground(const QString &name, const QString &samples, QObject *context,
                               std::function<void(std::optional<Voice>)> done);

signals:
    void capturesChanged();
    void enginesChanged();
    void systemEnginesChanged();
    void engineWarningsChanged();
    void voicesChanged();
    // Fired on every poll tick after the library's own reloads; other stores
    // that follow the library's files hook in here.
    void pollTick();
    // What views show of one capture changed on disk: a hand-off written
    // here, or a file of a shown capture (showCaptures) written elsewhere.
    void captureFilesChanged(const QString &id);
    // A folder shown through showFolder() changed.
    void folderChanged(const QString &folder);
    // Something the user deleted could not be moved to the Trash and stays.
    void notRemoved(const QString &message);

private:
    // A new list with its look-up (made on a worker at start).
    void assignCaptures(CaptureIndex captures);
    void insertLoaded(const CaptureRecord &record);
    // A capture just made joins the list; its meta.json is queued.
    void listNewCapture(const CaptureRecord &record);
    // A new capture's record in a free folder, its name noted for the
    // loader that may be listing the folders.
    CaptureRecord newRecord(CaptureKind kind, const QString &title, const QStringList &sources, const QDateTime &at);
    // The same holding all of `meta`.
    CaptureRecord newRecord(const CaptureMeta &meta);
    void handoffWritten(const CaptureRecord &record);
    void saveQueued(const CaptureRecord &record, Done done);
    // Logs and tells a move to the Trash that failed.
    void notTrashed(const QString &path, const QString &reason);
    // `done` run only while the context is there (always without one).
    static Done toContext(QObject *context, Done done);
    static std::optional<QByteArray> readMetaBytes(const QString &path);
    // The captures of the listed folders as a full reload reads them, and
    // their recovery and clean-up at start; run on any thread, touching only
    // files and the log.
    struct Scan
    {
        QList<CaptureRecord> records;
        QHash<QString, QString> damaged;
    };
    static Scan scanCaptures(const QString &capturesFolder, const QStringList &entries,
                             const QHash<QString, QString> &damagedLogged);
    static void recoverAndClean(QList<CaptureRecord> &records);
    // Packs the leftover tracks of the capture folders listed as the library
    // started, never those of a capture made since: its tracks are live.
    void startPacking(const QStringList &entries);
    void startPoll();
    void tick();
    // `path`: the watched folder or file that changed (empty: unknown).
    void noteChange(const QString &path = QString());
    // What the watch looks at again: every path (the look on the timer, a
    // change noted), or only the paths not watched yet (a view shown or
    // gone: the others are as they were at the last whole look).
    enum class Look { all, newPaths };
    void watchFolders(Look look = Look::all);
    // The folders watched for the views (showCaptures, showFolder).
    QStringList shownPaths() const;
    // Tells of the changes noted in shown captures and folders; true when
    // every change since the last look was one of those.
    bool takeShownChanges();
    void forgetViewer(const QObject *viewer);
    // Where the capture sits in captures_, or -1.
    qsizetype placeOf(const QString &id) const;

    // After an engine's save: when it wrote the file, the engines read
    // again; the saved engine.
    Engine::ParseResult engineSaved(const QString &text, const QString &target, bool wrote);
    std::optional<Voice> voiceSaved(const QString &id);
    static qint64 version(const QString &text);
    static QHash<QString, QSet<QString>> priorBuiltIns();
    QString installedEnginesPath() const;
    QHash<QString, QString> readInstalledEngines() const;
    void setInstalledEngines(const QHash<QString, QString> &state);

    QString root_;
    // Looked up by id through a table made with each new list, on the
    // loader's worker at start, and kept up as a capture is added or
    // forgotten: rebuilding it for ten thousand captures took a few
    // milliseconds of the main thread at the start of a recording, and a
    // scan per look-up held it for each capture the librarian went through.
    CaptureIndex captures_;
    int held_ = 0;  // holds of announcements (holdAnnouncements())
    bool changedWhileHeld_ = false;
    void announceCaptures();
    QHash<QString, QString> damagedLogged_;  // meta.json path → the state last logged as unreadable
    // What meta.json holds while background saves of the capture are under way.
    struct OnDisk
    {
        CaptureRecord record;
        int saves = 0;
    };
    QHash<QString, OnDisk> onDisk_;  // by capture id
    QSet<QString> reserved_;         // folders handed out by reserveCapture() or being made, not there yet
    QList<Engine> engines_;
    QList<Engine> systemEngines_;
    QStringList engineWarnings_;
    std::optional<QDateTime> enginesStamp_;
    QList<Voice> voices_;
    QString builtInFolder_ = QStringLiteral(":/Engines");
    std::optional<QHash<QString, QSet<QString>>> priorOverride_;
    struct Watch;
    std::unique_ptr<Watch> watch_;
    struct Shown;
    std::unique_ptr<Shown> shown_;
    QFuture<void> packing_;
    // The folder names of the captures made while the start's load lists the
    // captures on a worker: neither taken for unfinished nor packed.
    struct MadeWhileLoading;
    std::shared_ptr<MadeWhileLoading> madeWhileLoading_;
};
