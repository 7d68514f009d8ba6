// How long the main thread is kept from its events while long texts are laid
// out, offscreen: the rewrite panel given a 5 MB rewrite, a TextEdit given a
// long text whole (what the panel did before it laid texts out in pieces),
// and a 2-hour transcript opened in the transcript view, then growing by one
// final line at a time while recording. A 1 ms timer notes how late each of
// its ticks comes; the longest lateness of each step is printed (goal: under
// 16 ms, one frame; at most 50 ms).
//
// On a busy 8-core machine, before the views laid texts out in pieces: the
// 2-hour transcript opened in 4.6 s and each new final line held the loop
// 4.3 s; one TextEdit took 0.1 s for 64 KB (the 5 MB rewrite: minutes).
// After: the rewrite panel 41 ms, the transcript 33 ms, a new line 22 ms.
// Then the saved lines were parsed on a worker and the view is counted open
// once they are taken in: the 2-hour transcript 23.5 ms when read where the
// view opens, 10.0-10.4 ms from the worker (the first open, 3 lines: 34.8
// and 21-24 ms), in runs of the same code on 2 cores of a busy machine.
// Later the panel's rows became an array its view built by reading both
// sides' pieces again for each piece (5.2 s); as a list kept by key, worked
// out on a worker: 4-7 ms.
//
// Then a conversation of a megabyte (61 turns) opened in the Ask page's chat
// and in the dock's turns, as the dock opens it and as it goes to it from a
// short one; each prints the turns it made on the way.
// Before the turns' rows were worked out on a worker and taken in at once,
// and the rows of an answer came as many as the view makes in half a frame:
// the Ask page 70 ms, the dock 36 ms, the dock going to it 110 ms (made
// with the window they were timed in). After, in a window shown beforehand:
// 17, 23 and 14 ms.
//
// Usage: QT_QPA_PLATFORM=offscreen bench_long_text [whole-text KB, default 64] [--ask]
// --ask: the conversation alone.

#include "agents/ai_provider.h"
#include "big_library.h"
#include "dictation/text_action_state.h"
#include "lateness.h"
#include "library/context_library.h"
#include "qml_smoke.h"
#include "testsupport.h"
#include "ui/capture/transcript_model.h"
#include "ui/core/ask_service.h"
#include "ui/core/library_state.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Answers every run at once with the same text.
class InstantAgent : public CommandProvider
{
public:
    explicit InstantAgent(QString answer) : answer_(std::move(answer)) {}
    AgentResult run(const AgentRequest &) override { return AgentResult::success(answer_); }

private:
    QString answer_;
};

// Runs `step` on the event loop, then keeps the loop going until `done`
// answers true (or 120 s pass) and two frames more; the longest lateness of
// a 1 ms timer meanwhile, in milliseconds.
double longestBlock(const std::function<void()> &step, const std::function<bool()> &done)
{
    LatenessProbe probe;
    probe.start();
    QTimer::singleShot(0, step);
    QElapsedTimer limit;
    limit.start();
    while (!(done() || limit.elapsed() > 120000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 settle = limit.elapsed() + 50;
    while (limit.elapsed() < settle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    probe.stop();
    return probe.worst();
}

void report(const char *what, double ms)
{
    std::printf("%-58s %9.1f ms%s\n", what, ms, ms > 50 ? "  (over 50 ms)" : ms > 16 ? "  (over a frame)" : "");
    std::fflush(stdout);
}

QString longRewrite(qsizetype bytes)
{
    QString text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("Paragraph %1 of a rewrite that would not stop: it goes on with the same words, "
                               "again and again, as a model that lost its way might.\n\n")
                    .arg(i);
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool askOnly = args.contains(QStringLiteral("--ask"));
    const int wholeKB = !args.isEmpty() && args.first().toInt() > 0 ? args.first().toInt() : 64;
    TestSupport::TempHome home;
    ContextLibrary::shared().bootstrap();

    // The rewrite panel with a 5 MB rewrite.
    if (!askOnly) {
        const QString rewrite = longRewrite(5 * 1024 * 1024);
        CommandProviders::setProvider(AIProvider::claude, std::make_shared<InstantAgent>(rewrite));
        TextActionState state;
        state.services.keptFolder = home.path() + QStringLiteral("/kept");
        auto view = QmlSmoke::load(QUrl(QStringLiteral("qrc:/qml/TextActionView.qml")), QSize(480, 460),
                                   {{QStringLiteral("action"), QVariant::fromValue<QObject *>(&state)}});
        bool marked = false;
        QObject::connect(&state, &TextActionState::changed, [&] {
            marked = state.phase() == TextActionState::Phase::done && state.newMarked().contains(QStringLiteral("<span"));
        });
        const double ms = longestBlock([&] { state.start(QStringLiteral("Fix this paragraph."), QStringLiteral("grammar"), std::nullopt); },
                                       [&] { return marked; });
        report("rewrite panel, 5 MB rewrite (run, keep, diff, show)", ms);
        state.cancel();
        CommandProviders::setProvider(AIProvider::claude, nullptr);
    }

    // The same kind of text given whole to one rich TextEdit.
    if (!askOnly) {
        auto view = QmlSmoke::loadSnippet(QStringLiteral("whole"),
                                          QStringLiteral("TextEdit { width: 448; textFormat: TextEdit.RichText; wrapMode: TextEdit.Wrap }"),
                                          QSize(480, 460));
        const QString html = QStringLiteral("<div style=\"white-space: pre-wrap;\">")
                             + longRewrite(wholeKB * 1024).toHtmlEscaped().replace('\n', QStringLiteral("<br>"))
                             + QStringLiteral("</div>");
        bool set = false;
        const double ms = longestBlock([&] {
            view.root()->setProperty("text", html);
            set = true;
        }, [&] { return set; });
        const QByteArray what = QStringLiteral("one rich TextEdit, %1 KB whole").arg(wholeKB).toUtf8();
        report(what.constData(), ms);
    }

    // A 2-hour transcript: a line every 4 s, the speakers taking turns.
    if (!askOnly) {
        QList<TranscriptSegment> lines;
        for (int i = 0; i < 1800; ++i)
            lines.append(TestSupport::segment(i % 2 ? Speaker::them : Speaker::me, i * 4.0,
                                              QStringLiteral("Line %1, some twenty words of what was said in the "
                                                             "meeting about plans, dates and who does what next.")
                                                  .arg(i)));
        auto record = ContextLibrary::shared().createCapture(CaptureKind::meeting, QStringLiteral("Long"),
                                                            {QStringLiteral("mic")}, QDateTime::currentDateTime());
        ContextLibrary::shared().writeTranscript(lines, record);

        // The view's own types compile on their first use: a short
        // transcript first, so the long one times the lines alone.
        auto few = ContextLibrary::shared().createCapture(CaptureKind::meeting, QStringLiteral("Short"),
                                                         {QStringLiteral("mic")}, QDateTime::currentDateTime());
        ContextLibrary::shared().writeTranscript(lines.mid(0, 3), few);
        std::optional<QmlSmoke::LoadedView> view;
        // Open once the saved lines, read on a worker, are taken in.
        const auto shown = [&view] {
            return view && !view->root()->property("model").value<TranscriptModel *>()->reading();
        };
        const double first = longestBlock([&] {
            view = QmlSmoke::load(QUrl(QStringLiteral("qrc:/qml/TranscriptView.qml")), QSize(560, 700),
                                  {{QStringLiteral("folder"), few.folder}});
        }, [&] { return shown(); });
        report("transcript view, first open (3 lines)", first);
        view.reset();
        const double open = longestBlock([&] {
            view = QmlSmoke::load(QUrl(QStringLiteral("qrc:/qml/TranscriptView.qml")), QSize(560, 700),
                                  {{QStringLiteral("folder"), record.folder}});
        }, [&] { return shown(); });
        report("transcript view, open a 2-hour transcript (1,800 lines)", open);

        auto *model = view->root()->property("model").value<TranscriptModel *>();
        TranscriptModel::LiveState live;
        live.segments = lines;
        // Each step is over once its lines are taken in (no line here merges).
        const auto hasLines = [model](qsizetype n) { return [model, n] { return model->lines().size() == n; }; };
        double worst = longestBlock([&] { model->setLive(live); }, hasLines(live.segments.size()));
        report("transcript view, the same lines as a live recording", worst);
        worst = 0;
        for (int i = 0; i < 20; ++i) {
            live.segments.append(TestSupport::segment(i % 2 ? Speaker::them : Speaker::me, 7200.0 + i * 50,
                                                      QStringLiteral("A new final line %1.").arg(i)));
            worst = std::max(worst, longestBlock([&] { model->setLive(live); }, hasLines(live.segments.size())));
        }
        report("transcript view, each of 20 new final lines (worst)", worst);
        // A search in the sidebar marks its terms in the lines shown.
        const auto marks = [model](int row) {
            return [model, row] { return model->lineModel()->row(row).value(QStringLiteral("html")).toString().contains(QStringLiteral("<span")); };
        };
        worst = longestBlock([&] { LibraryState::shared().setSearch(QStringLiteral("1799")); }, marks(1799));
        report("transcript view, a search marking one line of the 2-hour transcript", worst);
        worst = longestBlock([&] { LibraryState::shared().setSearch(QStringLiteral("dates")); }, marks(0));
        report("transcript view, a search marking every line of the 2-hour transcript", worst);
        LibraryState::shared().setSearch(QString());
    }

    // A conversation of a megabyte: the Ask page's chat beside the dock's.
    {
        const QString big = QStringLiteral("long-planning");
        BigLibrary::writeBigThread(AskService::shared().asksFolder() + '/' + big + QStringLiteral(".md"));
        TestSupport::writeFile(AskService::shared().asksFolder() + QStringLiteral("/short.md"),
                               "---\ncreated: 2025-01-01T09:00:00Z\n---\n\n# Short\n\n### Me \u00b7 2025-01-01T09:00:00Z\n"
                               "Where are we?\n\n### Corvalint Bar\nNearly there.\n");
        AskService::shared().reload();
        const QString dock = QStringLiteral("ChatTurns { objectName: \"conversation\"; width: 676; height: 410; "
                                            "threadID: \"%1\"; compact: true; sideMargin: 22; standInHeight: 410; "
                                            "followUp: t => {} }");
        // Each is made in a window shown beforehand, as the page (through its
        // asynchronous loader) and the dock's panel make theirs; the views'
        // types compile on their first use, timed apart with a short one.
        const struct
        {
            const char *what;
            QString view;
            bool asynchronous;
            bool goesToIt;
            const char *thread;
        } opens[] = {
            {"Ask page, first open (a short conversation)", QStringLiteral("ChatView { width: 900; height: 700; threadID: \"%1\" }"), true, false, "short"},
            {"Ask page, open a conversation of a megabyte", QStringLiteral("ChatView { width: 900; height: 700; threadID: \"%1\" }"), true, false, "long-planning"},
            {"dock, open a conversation of a megabyte", dock, false, false, "long-planning"},
            {"dock, go to a conversation of a megabyte", dock, false, true, "long-planning"},
        };
        for (const auto &open : opens) {
            const QString thread = QString::fromLatin1(open.thread);
            const int turns = thread == big ? 61 : 1;
            QQuickItem *list = nullptr;
            const auto shown = [&] {
                return list && list->property("count").toInt() == turns && list->property("atYEnd").toBool()
                       && QmlSmoke::findItem(list, QStringLiteral("turn"));
            };
            const QString holder = QStringLiteral("Item { width: 900; height: 700; property bool shown: false\n"
                                                  "  Loader { id: holder; active: parent.shown; asynchronous: %1\n"
                                                  "    sourceComponent: %2 } }")
                                       .arg(open.asynchronous ? "true" : "false",
                                            open.view.arg(open.goesToIt ? QStringLiteral("short") : thread));
            auto view = QmlSmoke::loadSnippet(QStringLiteral("Conversation"), holder, QSize(900, 700));
            const auto find = [&] {
                if (!list)
                    list = QmlSmoke::findItem(view.root(), QStringLiteral("conversation"));
                return list;
            };
            double ms = 0;
            if (open.goesToIt) {
                view.root()->setProperty("shown", true);
                longestBlock([] {}, [&] { return find() && list->property("count").toInt() == 1; });
                ms = longestBlock([&] { list->setProperty("threadID", thread); }, shown);
            } else {
                ms = longestBlock([&] { view.root()->setProperty("shown", true); }, [&] { return find() && shown(); });
            }
            report(open.what, ms);
            std::printf("%-58s %9d turns made\n", "", QmlSmoke::countItems(list, QStringLiteral("turn")));
        }
    }
    return 0;
}
