// What a view shows of a capture's files that grow (a long meeting's
// transcript.json, an imported chat log's session.json) is parsed on a
// worker: opening the view reads neither on the main thread, and what they
// say arrives afterwards. The first part walks each view that shows them;
// the second reads the interface's sources for every call of their readers,
// so a view added later that parses them where it is called is looked at.
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/session_log.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "notes_fakes.h"
#include "source_files.h"
#include "testsupport.h"
#include "ui/capture/capture_detail_model.h"
#include "ui/capture/transcript_model.h"
#include "ui/notes/capture_note_model.h"

#include <QMutex>
#include <QRegularExpression>
#include <QThreadPool>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

TranscriptSegment line(double start, const QString &text)
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.speaker = Speaker::them;
    s.start = start;
    s.text = text;
    return s;
}

SessionEntry request(const QString &id, const QString &session)
{
    SessionEntry e;
    e.id = id;
    e.session = session;
    e.project = "p";
    e.folder = "/w/p";
    e.time = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC);
    e.prompt = "Prompt " + id;
    e.reply = "done";
    return e;
}

// The names of the files read on the main thread while it is alive.
class MainThreadReads
{
public:
    MainThreadReads()
    {
        TextUtils::setReadObserver([this](const QString &path) {
            if (QThread::currentThread() != qApp->thread())
                return;
            QMutexLocker lock(&mutex_);
            names_ << QFileInfo(path).fileName();
        });
    }
    ~MainThreadReads() { TextUtils::setReadObserver({}); }
    QStringList names() const
    {
        QMutexLocker lock(&mutex_);
        return names_;
    }

private:
    mutable QMutex mutex_;
    QStringList names_;
};

} // namespace

class ReadsFromViewsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestSupport::TempHome> home_;

private slots:
    void init()
    {
        home_ = std::make_unique<TestSupport::TempHome>();
        ContextLibrary::shared().bootstrap();
    }
    void cleanup()
    {
        Workers::pool()->waitForDone();
        BackgroundWriter::shared().waitForAll();
        CapturePageHooks::shared() = {};
        home_.reset();
    }

    void capturesGrownFilesAreParsedOnAWorker()
    {
        auto &library = ContextLibrary::shared();
        const QDateTime now = QDateTime::currentDateTime();
        CaptureRecord meeting = library.createCapture(CaptureKind::meeting, "Long sync", {}, now);
        meeting.meta.endedAt = now.addSecs(3600);
        library.save(meeting);
        QList<TranscriptSegment> lines;
        for (int i = 0; i < 2000; ++i)
            lines << line(i * 60.0, QStringLiteral("words of minute %1").arg(i));
        library.writeTranscript(lines, meeting);
        const CaptureRecord chats = library.createCapture(CaptureKind::session, "Chats", {}, now);
        library.save(chats);
        QVERIFY(SessionLog::save({request("1", "s1"), request("2", "s2"), request("3", "s1")}, chats));
        BackgroundWriter::shared().waitForAll();

        struct Place
        {
            const char *name;
            QString file;                                       // the file that must not be read here
            std::function<std::function<bool()>()> open;  // opens the view; then: whether it shows the file's say
        };
        TestSupport::FakeNotesHost host;
        const QList<Place> places = {
            {"the transcript view, as it appears", "transcript.json",
             [&] {
                 auto view = std::make_shared<TranscriptModel>();
                 view->setFolder(meeting.folder);
                 view->appeared();
                 // Nothing claims there is no transcript while it is read.
                 if (!view->emptyText().isEmpty())
                     return std::function<bool()>([] { return false; });
                 return std::function<bool()>([view] { return view->rows().size() == 2000; });
             }},
            {"the transcript view, read again at a recording's end", "transcript.json",
             [&] {
                 auto view = std::make_shared<TranscriptModel>();
                 view->setFolder(meeting.folder);
                 view->readSaved();
                 return std::function<bool()>([view] { return !view->reading() && view->rows().size() == 2000; });
             }},
            {"the meeting note's offer to enhance", "transcript.json",
             [&] {
                 auto page = std::make_shared<CaptureNoteModel>();
                 page->setHost(&host);
                 page->setCaptureID(meeting.id());
                 auto changed = std::make_shared<QSignalSpy>(page.get(), &CaptureNoteModel::changed);
                 page->canEnhance();
                 return std::function<bool()>([page, changed] { return page->canEnhance() && !changed->isEmpty(); });
             }},
            {"an imported chat capture's subtitle", "session.json",
             [&] {
                 auto page = std::make_shared<CaptureDetailModel>();
                 page->setCaptureID(chats.id());
                 auto told = std::make_shared<QSignalSpy>(page.get(), &CaptureDetailModel::subtitleChanged);
                 page->subtitle();
                 return std::function<bool()>([page, told] {
                     return !told->isEmpty() && page->subtitle().endsWith("3 requests \u00b7 2 Claude Code chats");
                 });
             }},
        };
        QStringList faults;  // every place is walked, whatever the one before did
        for (const Place &place : places) {
            std::function<bool()> shows;
            {
                MainThreadReads reads;
                shows = place.open();
                if (reads.names().contains(place.file))
                    faults << QStringLiteral("%1 read %2 on the main thread").arg(place.name, place.file);
            }
            if (!QTest::qWaitFor(shows, 10000))
                faults << QStringLiteral("%1 never showed what %2 holds").arg(place.name, place.file);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void everyReaderOfAGrownFileSaysWhereItRuns()
    {
        // Each call, under src/ui and src/app, of a reader that parses a
        // capture's transcript.json or session.json, and where it runs. "main:"
        // marks calls still made on the main thread, with why they may be.
        const QHash<QString, QString> calls{
            {"ui/capture/transcript_model.cpp: ContextLibrary::readTranscript", "the view's reads, on a worker (takeNewest)"},
            {"ui/notes/capture_note_model.cpp: ContextLibrary::readTranscript",
             "TranscriptLinesKnown, on a worker; main: the note's \"Copy transcript\", once per click"},
            {"ui/today/search_index.cpp: ContextLibrary::readTranscript", "the search index, built on its own pool"},
            {"ui/today/search_index.cpp: SessionLog::entries", "the search index, built on its own pool"},
            {"ui/capture/session_chats.cpp: SessionLog::entries", "SessionChats::entries, walked below"},
            {"ui/capture/capture_detail_model.cpp: SessionChats::entries",
             "the chat rows, on a worker (KeyedRowsModel::refresh); main: \"Copy resume command\", once per click"},
            {"ui/capture/capture_rows.cpp: SessionLog::entries",
             "HomeRows::captureSubtitle: the Today page's rows, on a worker; main: the project page's rows"},
            {"app/engine_runs.cpp: ContextLibrary::readTranscript", "an engine run's input, made on its worker"},
        };
        static const QRegularExpression reader(
            QStringLiteral(R"(\b(ContextLibrary::readTranscript|SessionLog::entries|SessionChats::entries)\s*\()"));
        QStringList found;
        for (const QString &floor : {QStringLiteral("ui"), QStringLiteral("app")}) {
            const QString root = SourceFiles::srcRoot() + QLatin1Char('/') + floor;
            for (const QString &path : SourceFiles::under(root, {QStringLiteral(".cpp")})) {
                const QString code = SourceFiles::codeOf(SourceFiles::read(path));
                const QString name = path.mid(SourceFiles::srcRoot().size() + 1);
                for (auto m = reader.globalMatch(code); m.hasNext();) {
                    const auto match = m.next();
                    // The reader's own definition is not a call of it.
                    const qsizetype lineStart = code.lastIndexOf(QLatin1Char('\n'), match.capturedStart()) + 1;
                    if (!code.mid(lineStart, match.capturedStart() - lineStart).trimmed().startsWith(QStringLiteral("QList")))
                        found << name + QStringLiteral(": ") + match.captured(1);
                }
            }
        }
        found.removeDuplicates();
        QVERIFY2(!found.isEmpty(), qPrintable(SourceFiles::srcRoot()));
        QStringList unknown;
        for (const QString &call : std::as_const(found))
            if (!calls.contains(call))
                unknown << call;
        QVERIFY2(unknown.isEmpty(), qPrintable(QStringLiteral("a grown capture file parsed here; say where it runs: ")
                                               + unknown.join(QStringLiteral(", "))));
        for (auto it = calls.cbegin(); it != calls.cend(); ++it)
            QVERIFY2(found.contains(it.key()), qPrintable(it.key() + QStringLiteral(" is called no more")));
    }
};

QTEST_MAIN(ReadsFromViewsTest)
#include "test_reads_from_views.moc"
