// The main thread never blocks on work that grows: a page opens and an action
// answers while a worker parses, a writer syncs or an export renders, and
// what waits for them is told when they end (a watcher, a report to a
// context). This reads the code of the views and of the app (what runs on
// the main thread, lambdas handed to a pool, a thread or the writer's update
// left out, write_calls.h) and names each place that blocks until another
// thread is done: a wait on a pool, a future, a writer, a socket, a lock or
// a condition, an event loop spun in place, and a call of a lower layer's
// function that makes such a wait itself. Each must be listed below with why
// it may; a place listed that is gone fails too, so the list stays true.
// The memory's file locks are followed however many helpers down.
// Not reached: a wait two or more helpers down in a lower layer, a call
// through a pointer or a virtual, std::future::get, and the Qt calls that
// block inside (a font lookup under Qt's own lock).
#include "allow_table.h"
#include "source_files.h"
#include "write_calls.h"

#include <QHash>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The calls that block until another thread is done, by the name they go by.
const QRegularExpression &blockingCall()
{
    static const QRegularExpression call(QStringLiteral(
        R"(\b(waitForFinished|waitForDone|waitFor|waitForAll|trashAndWait|waitForReadyRead|waitForBytesWritten)"
        R"(|waitForStarted|waitForConnected|waitForDisconnected|waitForNewConnection|acquire|wait)\s*\()"
        R"(|\bblocking(?:Map|Mapped|Filter|Filtered|MappedReduced|FilteredReduced)\b)"
        R"(|\b(?:QEventLoop|BlockingQueuedConnection|QMutexLocker|QReadLocker|QWriteLocker)\b)"
        R"(|\bstd::(?:lock_guard|unique_lock|scoped_lock|shared_lock)\b)"
        // A future's result blocks until it is in; a watcher's is in when
        // it reports finished, where this code reads it.
        R"(|(?<!\bwatcher)\s*(?:\.|->)\s*(?:result|results|takeResult)\s*\(\s*\))"));
    return call;
}

bool isLock(const QString &call)
{
    return call.contains(QStringLiteral("Locker")) || call.startsWith(QStringLiteral("std::"));
}

// The blocking calls in `code`, each as written (spaces dropped); without
// the locks taken when `locks` is false.
QStringList waitsIn(QString code, bool locks = true)
{
    // What is handed to qAddPostRoutine runs at quit.
    static const QRegularExpression atQuit(QStringLiteral(R"(\bqAddPostRoutine\s*\()"));
    for (auto match = atQuit.match(code); match.hasMatch(); match = atQuit.match(code, match.capturedEnd()))
        code.remove(match.capturedEnd(), SourceFiles::enclosedAt(code, match.capturedEnd() - 1).size());
    QStringList found;
    for (auto it = blockingCall().globalMatch(code); it.hasNext();) {
        const QString call = it.next().captured(0).remove(QRegularExpression(QStringLiteral(R"(\s)")));
        if (locks || !isLock(call))
            found << call;
    }
    return found;
}

// A call of `function` ("Class::name") from another class: through the
// class or its shared instance.
QRegularExpression callOf(const QString &function)
{
    const qsizetype split = function.lastIndexOf(QStringLiteral("::"));
    const QString owner = QRegularExpression::escape(function.left(split));
    const QString name = QRegularExpression::escape(function.mid(split + 2));
    return QRegularExpression(QStringLiteral(R"(\b%1(?:::shared\(\)\s*\.\s*|::)%2\s*\()").arg(owner, name));
}

// Each place of the views and the app that blocks, "Function: call", with
// why it may.
const QHash<QString, QString> &allowed()
{
    static const QHash<QString, QString> places = {
        // Quitting and the tests: nothing is on screen any more.
        {"NoteDraft::forgetAll: waitFor(", "at quit and in tests: the drafts' last writes land first"},
        {"SetupChecks::waitForProbes: waitForDone(", "at quit: the probes end before the app does"},
        {"SearchPageModel::waitForSearches: waitForDone(", "at quit and in tests"},
        {"SearchIndex::~SearchIndex: waitForDone(", "at quit: the shared index goes last, its cache file saved"},
        {"SearchIndex::waitForCacheFile: waitForDone(", "at quit and in tests"},
        {"Application::run: waitForAll(", "at quit, after the loop: every queued write lands first"},
        {"Application::run: ContextLibrary::waitForPacking", "at quit, after the loop: recordings packed"},
        {"Application::run: CaptureSession::waitForPacking", "at quit, after the loop: recordings packed"},
        // The second start, which hands its arguments to the running app
        // and ends; no window of its own.
        {"askFinder: waitForConnected(", "a second start (the test hooks), asking the running app"},
        {"askFinder: waitForReadyRead(", "a second start (the test hooks), asking the running app"},
        {"handOffToRunningInstance: waitForConnected(", "a second start, handing off to the running app"},
        {"handOffToRunningInstance: waitForBytesWritten(", "a second start, handing off to the running app"},
        // Run on the search's own workers (the page starts them in a pool).
        {"SearchIndex::prepareAll: blockingMap", "on a search worker: the pieces on the build pool"},
        {"SearchIndex::documentCount: QMutexLocker", "held by a search; asked by tests and the bench only"},
        {"SearchIndex::tokenCount: QMutexLocker", "held by a search; asked by tests and the bench only"},
        {"SearchIndex::refresh: QMutexLocker", "on the page's refresh worker"},
        {"SearchIndex::search: QMutexLocker", "on the page's search worker"},
        {"SearchIndex::setCacheFile: QMutexLocker", "at start, before any search runs; and tests"},
        {"SearchIndex::save: QMutexLocker", "on the index's saver thread: a copy of the documents"},
        // The app icons' files handed to their provider: held for a lookup or
        // an insert of a short list, never across a read.
        {"AppIconsQml::look: QMutexLocker", "the icon's files handed to the provider; it holds the lock for a lookup"},
        {"AppIconImageProvider::requestImage: QMutexLocker", "on the image loader's thread: a lookup of the files"},
        {"checksum: blockingMap", "on a search worker: the cache file's pieces"},
        // The brief's context, gathered on a worker, is read when its
        // watcher reports finished: it is in.
        {"CalendarCardModel::writeBrief: MeetingPrep::prepare", "reads its gathered context once finished"},
        {"AskService::ask: ->result()", "the free times, read when their watcher reports finished"},
        {"EngineRuns::handOff: ->result()", "the run's input, read when its watcher reports finished"},
        {"SettingsForm::readChatsNow: SessionImporter::importNow", "the chats read, taken when their watcher reports finished"},
        // A read made on a worker (AskService::reloadInBackground): the
        // chats saved before it are read as saved.
        {"AskService::readFolder: waitFor(", "on a worker (reloadInBackground); in tests, reload()"},
    };
    return places;
}

// The calls that ask the file system, by the name they go by: whether a
// file is there, its size or age, a folder's list, a lookup in the
// standard folders or an icon theme, the desktop's defaults.
QStringList fileChecksIn(const QString &code)
{
    static const QRegularExpression call(QStringLiteral(
        R"(\b(QFile::exists|QFileInfo::exists|QDir::exists|QStandardPaths::locate(?:All)?|QIcon::fromTheme|QIcon::hasThemeIcon)"
        R"(|isRegularFile|defaultHandlerForType|MimeDefaults::defaultApplication)\s*\()"
        R"(|\b(QDirIterator)\b|(?:\.|->)\s*(entryList|entryInfoList)\s*\()"));
    // A file's facts asked of a QFileInfo, made in place or kept in a name.
    static const QRegularExpression facts(QStringLiteral(
        R"(\.\s*(exists|isFile|isDir|size|lastModified|isReadable|isSymLink|isExecutable|canonicalFilePath)\s*\(\s*\))"));
    static const QRegularExpression info(QStringLiteral(R"(\bQFileInfo\b\s*(\w*)\s*[({])"));
    QStringList found;
    for (auto it = call.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        for (int i = 1; i <= 3; ++i)
            if (!match.captured(i).isEmpty())
                found << match.captured(i);
    }
    for (auto it = info.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(1);
        const qsizetype open = match.capturedEnd() - 1;
        const qsizetype after = open + SourceFiles::enclosedAt(code, open).size() + 2;
        const QString asked = name.isEmpty()
                                  ? code.mid(after, 40)
                                  : QString();  // a named one: its facts asked anywhere below
        if (name.isEmpty()) {
            if (const auto fact = facts.match(asked); fact.hasMatch() && fact.capturedStart() == 0)
                found << QStringLiteral("QFileInfo.") + fact.captured(1);
            continue;
        }
        const QRegularExpression ofName(QStringLiteral(R"(\b%1)").arg(name) + facts.pattern());
        if (const auto fact = ofName.match(code, after); fact.hasMatch())
            found << QStringLiteral("QFileInfo.") + fact.captured(1);
    }
    found.removeDuplicates();
    return found;
}

// Each place of the views and the app that asks the file system where it
// runs, "file Function: call", with why it may. "main:" marks one that runs
// on the main thread after the start; the rest run at the start, before the
// first frame, on a user's explicit pick, or not on the main thread at all.
const QHash<QString, QString> &fileChecksAllowed()
{
    static const QHash<QString, QString> places = {
        // Run elsewhere: on a worker, the index's saver, the writer.
        {"ui/kit/app_icons.cpp lookAt: QDirIterator", "the installed apps, looked at on their own worker"},
        {"ui/kit/app_icons.cpp lookAt: QFileInfo.isDir", "the installed apps' icon folders, on their worker"},
        {"ui/kit/app_icons.cpp lookAt: isRegularFile", "the installed apps' icon files, on their worker"},
        {"ui/kit/app_icons.cpp folderStamps: QFileInfo.isDir", "called by lookAt alone, on its worker"},
        {"ui/kit/app_icons.cpp watchable: QFileInfo.isDir", "called by lookAt alone, on its worker"},
        {"ui/kit/app_icons.cpp watchedFolders: QDirIterator", "called by lookAt alone, on its worker"},
        {"ui/kit/app_icons.cpp IconThemes::find: isRegularFile", "the apps' icons outside a theme, found by lookAt, on its worker"},
        {"ui/kit/app_icons.cpp IconThemes::listed: entryList", "the icon themes' folders, listed by lookAt, on its worker"},
        {"ui/capture/capture_rows.cpp HomeRows::captureSubtitle: QFile::exists", "a row's subtitle, made with the rows on a worker"},
        {"ui/pages/kit_rows.cpp PeopleKit::hasNotes: QFileInfo.isFile", "a row's notes, made with the rows on a worker"},
        {"ui/pages/kit_rows.cpp PeopleKit::notesReady: QFileInfo::exists", "a row's notes, made with the rows on a worker"},
        {"ui/engines/engine_usage.cpp EngineUsage::counts: entryList", "the engines page's counts, on a worker"},
        {"ui/core/ask_service.cpp AskService::readFolder: entryInfoList", "the chats, read on a worker (reloadInBackground)"},
        {"ui/today/search_index.cpp SearchIndex::save: QFileInfo.isDir", "on the index's saver thread"},
        {"ui/handoffs/slides.cpp exportAs: entryList", "an export, in the writer's turn"},
        {"ui/handoffs/slides.cpp storePhoto: isRegularFile", "a picture stored, in the writer's turn"},
        // At the start, before the first frame.
        {"app/application.cpp Application::instanceName: QFileInfo.exists", "at start: the library's socket name"},
        // On the main thread, bounded: one file of the capture or page open,
        // asked as it opens or on a user's pick, not for each row of a list.
        {"ui/kit/app_icons.cpp AppIcons::locate: QFileInfo.isFile",
         "main: a \"path:\" icon, a desktop file named in full; no view makes one"},
        {"ui/kit/app_icons.cpp defaultAppFor: defaultHandlerForType",
         "main: the desktop's calendar app, read at once only on a click that starts it (calendarAppNow); what is "
         "drawn (a done review's \"Open\", a note's reminders icon) takes it from the look on its worker"},
        {"ui/capture/capture_detail_model.cpp CaptureDetailModel::screenImage: isRegularFile",
         "main: the one screenshot of the capture open"},
        {"ui/capture/notes_column_model.cpp NotesColumnModel::load: QFileInfo::exists",
         "main: the notes of the capture open, when they could not be read"},
        {"ui/capture/playback.cpp Playback::stamps: QFileInfo.size", "main: the capture's few tracks, as its player loads"},
        {"ui/core/ask_scope.cpp AskScope::chipEngines: QFileInfo::exists",
         "main: one hand-off per engine that runs after every meeting, of the capture open"},
        {"ui/core/ask_service.cpp AskService::newThread: QFileInfo::exists", "main: a new chat's file name, on a user's ask"},
        {"ui/handoffs/slide_views.cpp canLoadPicture: isRegularFile", "main: a picture the user picks for a slide"},
        {"ui/handoffs/slides.cpp Slides::files: entryList", "main: one hand-off's slide files, as its page opens"},
        {"ui/handoffs/slides.cpp Slides::style: QFileInfo.exists", "main: the slides' style file, on the settings page"},
        {"ui/kit/file_reveal.cpp openFolderOf: QFileInfo.isDir", "main: on a click that shows a file in its folder"},
        {"ui/notes/capture_note_model.cpp TranscriptLinesKnown::hasLines: QFileInfo.exists",
         "main: the stamp of the open note's transcript; it is parsed on a worker"},
        {"ui/notes/note_draft.cpp NoteDraft::NoteDraft: QFileInfo.isFile", "main: the open note's file, when it could not be read"},
        {"ui/notes/note_draft.cpp NoteDraft::refresh: QFileInfo.isFile", "main: as above, when it changed on disk"},
        {"ui/notes/note_draft.cpp NoteDraft::takeOver: QFileInfo.isFile", "main: as above, as another draft hands over"},
        {"ui/pages/obsidian.cpp Obsidian::installed: QFileInfo::exists", "main: on the user's pick to open a page in the notes app"},
        {"ui/pages/obsidian.cpp resolved: QFileInfo.canonicalFilePath", "main: as above, its vaults' folders"},
        {"ui/pages/obsidian.cpp settingsPath: QFileInfo::exists", "main: as above, its settings file"},
        {"ui/settings/onboarding_model.cpp OnboardingModel::claudeFolder: QFileInfo.isDir",
         "main: on the user's pick to choose the agent's program"},
        {"ui/settings/settings_form.cpp SettingsForm::folderSize: QDirIterator", "the library's size, counted on a worker"},
        {"ui/settings/sound_settings.cpp SoundSettings::installed: QStandardPaths::locate",
         "main: whether a sound is installed, on the settings page"},
    };
    return places;
}

// The reads of a clipboard or a selection, which another app may hold and
// answers for when it gets to it, by the name they go by: Qt's clipboard
// reads (its data whole, its text or picture), the X requests themselves,
// and in a view a text item's paste or a drop.
QStringList clipboardReadsIn(const QString &code, bool view = false)
{
    static const QRegularExpression call(QStringLiteral(
        R"(\b(mimeData|XConvertSelection|xcb_convert_selection)\s*\()"
        R"(|\b\w*[cC]lipboard\w*\s*(?:\(\s*\))?\s*(?:->|\.)\s*(text|image|pixmap)\s*\()"));
    static const QRegularExpression inView(QStringLiteral(R"(\.\s*(paste)\s*\(|\b(canPaste|DropArea)\b)"));
    QStringList found;
    for (auto it = (view ? inView : call).globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        if (view)
            found << (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1) + '(');
        else if (!match.captured(1).isEmpty())
            found << match.captured(1) + '(';
        else
            found << QStringLiteral("clipboard ") + match.captured(2) + '(';
    }
    return found;
}

// Each read of a clipboard or a selection in src/, "file Function: call", with
// why it may: every read of another app's goes through the one reader, on a
// thread and an X connection of its own.
const QHash<QString, QString> &clipboardReadsAllowed()
{
    static const QHash<QString, QString> places = {
        {"platform/x11_selection.cpp Requestor::convert: XConvertSelection(",
         "the one reader: on a thread and an X connection of its own (X11Selection::read, readClipboard)"},
        {"platform/x11_selection.cpp X11Selection::read: clipboard text(",
         "no X display: no other app's selection to read over X; Qt's own is read at once"},
        {"platform/x11_selection.cpp qtClipboard: mimeData(",
         "where Qt does not talk to X (the offscreen platform of the tests, Wayland): Qt's clipboard is read at once"},
        {"ui/handoffs/qml/ProfilePhotoRow.qml: DropArea",
         "a picture dropped from a file manager: Qt asks the dragging app for the file's name as the drop is "
         "handled, and the drag ends only once it has it (that app waits for the drop's end too)"},
    };
    return places;
}

} // namespace

class MainThreadWaitsTest : public QObject
{
    Q_OBJECT
private slots:
    void theReaderFindsEachKind_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("a writer's wait") << "BackgroundWriter::shared().waitFor(path);" << QStringList{"waitFor("};
        QTest::newRow("a pool's and a future's")
            << "pool.waitForDone(); future.waitForFinished(); f.result(); f->results();"
            << QStringList{"waitForDone(", "waitForFinished(", ".result()", "->results()"};
        QTest::newRow("a watcher's result, in its finished") << "take(watcher->result());" << QStringList{};
        QTest::newRow("locks and conditions")
            << "QMutexLocker lock(&m); std::lock_guard g(m); done.wait(&m); gate.acquire();"
            << QStringList{"QMutexLocker", "std::lock_guard", "wait(", "acquire("};
        QTest::newRow("a loop spun in place, a blocking call across threads")
            << "QEventLoop loop; invokeMethod(o, f, Qt::BlockingQueuedConnection); blockingMap(p, f);"
            << QStringList{"QEventLoop", "BlockingQueuedConnection", "blockingMap"};
        QTest::newRow("a socket's") << "s.waitForConnected(9); s.waitForReadyRead(9);"
                                    << QStringList{"waitForConnected(", "waitForReadyRead("};
        QTest::newRow("at quit") << "qAddPostRoutine([] { pool()->waitForDone(); });" << QStringList{};
        QTest::newRow("names that only look like one")
            << "waitingFor(); awaited(); resultText(); waitForever;" << QStringList{};
    }

    void theReaderFindsEachKind()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, found);
        QCOMPARE(waitsIn(code), found);
    }

    // A function written on one line is read too, in a header as well.
    void oneLinersAreRead()
    {
        const QList<WriteCalls::Function> found = WriteCalls::oneLinersUnder({"ui"});
        QVERIFY(std::any_of(found.cbegin(), found.cend(), [](const WriteCalls::Function &f) {
            return f.name == "SearchIndex::~SearchIndex" && f.body.contains("waitForDone");
        }));
        QVERIFY(std::any_of(found.cbegin(), found.cend(), [](const WriteCalls::Function &f) {
            return f.file.endsWith(".h") && !f.body.trimmed().isEmpty();
        }));
    }

    // Every blocking place of the views and the app, and every call of a
    // lower layer's function that blocks itself, is one the list names.
    void everyWaitOfTheMainThreadIsNamed()
    {
        const QStringList lowerFolders{"library", "agents",  "memory",     "speech",
                                       "recording", "dictation", "assistants", "platform"};
        // "Class::name" blocking itself. Their locks are left out: a lower
        // layer's lock guards a copy or a short edit, and what it guards is
        // not read from here.
        QList<std::pair<QString, QRegularExpression>> lowerWaits;
        for (const WriteCalls::Function &function : WriteCalls::functionsUnder(lowerFolders)) {
            if (function.name.contains(QStringLiteral("::")) && !waitsIn(function.body, false).isEmpty()
                && !function.name.contains(QLatin1Char('~')))
                lowerWaits.append({function.name, callOf(function.name)});
        }
        QVERIFY2(std::any_of(lowerWaits.cbegin(), lowerWaits.cend(),
                             [](const auto &wait) { return wait.first == "BackgroundWriter::waitFor"; }),
                 "the lower layers' waits were not found");

        // The memory's file locks count, though: a writer on a worker holds one
        // through a whole rewrite and sync of its file (a big promises.md),
        // so a function that takes one, however many helpers down, waits
        // as long.
        const WriteCalls::Writers fileLocks(WriteCalls::functionsUnder(lowerFolders), {},
                                            QRegularExpression(QStringLiteral(R"(\blockOf\s*\()")));
        QVERIFY2(fileLocks.found().contains("MemoryStore::writePromisesEdit"), "the file locks were not found");

        QStringList unnamed;
        QList<SourceFiles::Found> places;
        const QList<WriteCalls::Function> functions =
            WriteCalls::functionsUnder({"ui", "app"}) + WriteCalls::oneLinersUnder({"ui", "app"});
        for (const WriteCalls::Function &function : functions) {
            QStringList calls = waitsIn(function.body);
            for (const auto &[name, call] : lowerWaits) {
                const QString shortName = name.mid(name.lastIndexOf(QStringLiteral("::")) + 2) + '(';
                if (call.match(function.body).hasMatch() && !calls.contains(shortName))
                    calls << name;
            }
            for (const QString &taker : fileLocks.writesIn(function, [](const QString &) { return true; }))
                if (!calls.contains(taker))
                    calls << taker;
            for (const QString &call : std::as_const(calls)) {
                const QString place = function.name + QStringLiteral(": ") + call;
                places.append({place, QStringLiteral("%1 (%2)").arg(place, function.file)});
                if (!allowed().contains(place))
                    unnamed << places.last().told;
            }
        }
        unnamed.removeDuplicates();
        for (const QString &place : std::as_const(unnamed))
            qWarning("%s", qPrintable(place));
        const QString mismatch = SourceFiles::tableMismatch(
            places, allowed(),
            QStringLiteral("the main thread would wait for another thread here; tell it when the work ends instead "
                           "(a watcher, a report), or say why it may:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void theClipboardReaderFindsEachKind_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("view");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("Qt's reads")
            << "QGuiApplication::clipboard()->mimeData(); clipboard->text(QClipboard::Selection); "
               "QGuiApplication::clipboard()->image();"
            << false << QStringList{"mimeData(", "clipboard text(", "clipboard image("};
        QTest::newRow("X's") << "XConvertSelection(d, s, t, p, w, CurrentTime); xcb_convert_selection(c, w, s, t, p, 0);"
                             << false << QStringList{"XConvertSelection(", "xcb_convert_selection("};
        QTest::newRow("a view's") << "onClicked: field.paste(); enabled: field.canPaste; DropArea {}" << true
                                  << QStringList{"paste(", "canPaste", "DropArea"};
        QTest::newRow("a paste in the code is the paste transaction's")
            << "PasteTransaction::paste(t, board); if (canPaste()) {}" << false << QStringList{};
        QTest::newRow("writes are not reads")
            << "clipboard->setText(t); clipboard->setMimeData(new QMimeData()); clipboard->clear(); copy.text();"
            << false << QStringList{};
    }
    void theClipboardReaderFindsEachKind()
    {
        QFETCH(QString, code);
        QFETCH(bool, view);
        QFETCH(QStringList, found);
        QCOMPARE(clipboardReadsIn(code, view), found);
    }

    // Every read of a clipboard or a selection in src/ is named with why it
    // may: another app's must go through the reader that runs off the main
    // thread, since the main thread would wait for that app's answer (a
    // hung one, Qt's 5 s per format). A place listed that is gone fails too.
    // Code outside the functions read (a class's body, a lambda handed to a
    // thread) is named by its file.
    // Qt's own reads inside its editable text items (their paste keys and
    // middle button, the look they take at each copy anywhere on the
    // desktop) are taken over at the start (X11Selection::
    // keepTextItemsFromWaiting, tested on its own). Not reached: the reads
    // of other Qt parts inside a call (a file dialog's, a drag's).
    void everyClipboardReadIsNamed()
    {
        const QStringList folders{"library", "agents", "memory", "speech", "recording", "dictation", "assistants",
                                  "platform", "ui", "app"};
        QList<SourceFiles::Found> places;
        QHash<QString, int> readInFunctions;  // "file: call" → how many
        const QList<WriteCalls::Function> functions =
            WriteCalls::functionsUnder(folders) + WriteCalls::oneLinersUnder(folders);
        for (const WriteCalls::Function &function : functions) {
            for (const QString &call : clipboardReadsIn(function.body)) {
                const QString place = function.file + QLatin1Char(' ') + function.name + QStringLiteral(": ") + call;
                places.append({place, place});
                ++readInFunctions[function.file + QStringLiteral(": ") + call];
            }
        }
        for (const SourceFiles::File &file : SourceFiles::filesIn(folders, {".cpp", ".h", ".qml"})) {
            QHash<QString, int> inFile;
            for (const QString &call : clipboardReadsIn(file.code, file.name.endsWith(QLatin1String(".qml"))))
                ++inFile[call];
            for (auto it = inFile.cbegin(); it != inFile.cend(); ++it) {
                if (it.value() > readInFunctions.value(file.name + QStringLiteral(": ") + it.key())) {
                    const QString place = file.name + QStringLiteral(": ") + it.key();
                    places.append({place, place});
                }
            }
        }
        for (const SourceFiles::Found &place : std::as_const(places))
            if (!clipboardReadsAllowed().contains(place.key))
                qWarning("%s", qPrintable(place.key));
        QVERIFY2(std::any_of(places.cbegin(), places.cend(),
                             [](const SourceFiles::Found &place) { return place.key.contains("XConvertSelection"); }),
                 "the reader itself was not found");
        const QString mismatch = SourceFiles::tableMismatch(
            places, clipboardReadsAllowed(),
            QStringLiteral("another app's clipboard or selection would be read here, and the main thread would wait "
                           "for its answer; read it through X11Selection, or say why it may:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void theFileCheckReaderFindsEachKind_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("whether a file is there") << "QFile::exists(p); TextUtils::isRegularFile(p);"
                                                 << QStringList{"QFile::exists", "isRegularFile"};
        QTest::newRow("a file's facts, in place or named")
            << "QFileInfo(p).isFile(); const QFileInfo info(p); if (info.size() > 0) {}"
            << QStringList{"QFileInfo.isFile", "QFileInfo.size"};
        QTest::newRow("a name or a path alone asks nothing")
            << "QFileInfo(p).fileName(); const QFileInfo info(p); info.suffix();" << QStringList{};
        QTest::newRow("folders, icons and defaults")
            << "QDirIterator it(d); dir.entryList(); QIcon::fromTheme(n); QStandardPaths::locate(t, n); "
               "opener.defaultHandlerForType(m);"
            << QStringList{"QStandardPaths::locate", "QIcon::fromTheme", "defaultHandlerForType", "QDirIterator",
                           "entryList"};
    }
    void theFileCheckReaderFindsEachKind()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, found);
        QStringList got = fileChecksIn(code);
        got.sort();
        found.sort();
        QCOMPARE(got, found);
    }

    // Every place of the views and the app that asks the file system where
    // it runs (the work handed to a pool, a thread or the writer left out)
    // is named with why it may: a file check on a view's way after the start
    // holds a frame behind a slow or sleeping disk. A place listed that is
    // gone fails too.
    // Not reached: a check made by a lower layer's helper called from here
    // (their reads have audits of their own), one through a pointer, a
    // QFileInfo handed around and asked elsewhere, and Qt's own lookups
    // inside a call (an Image's file, a font).
    void everyFileCheckOfTheMainThreadIsNamed()
    {
        QList<SourceFiles::Found> places;
        const QList<WriteCalls::Function> functions =
            WriteCalls::functionsUnder({"ui", "app"}) + WriteCalls::oneLinersUnder({"ui", "app"});
        for (const WriteCalls::Function &function : functions) {
            for (const QString &call : fileChecksIn(function.body)) {
                const QString place = function.file + QLatin1Char(' ') + function.name + QStringLiteral(": ") + call;
                places.append({place, place});
                if (!fileChecksAllowed().contains(place))
                    qWarning("%s", qPrintable(place));
            }
        }
        QVERIFY(!places.isEmpty());
        const QString mismatch = SourceFiles::tableMismatch(
            places, fileChecksAllowed(),
            QStringLiteral("the main thread would ask the file system here; ask on a worker and announce the answer, "
                           "or say why it may:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_GUILESS_MAIN(MainThreadWaitsTest)
#include "test_main_thread_waits.moc"
