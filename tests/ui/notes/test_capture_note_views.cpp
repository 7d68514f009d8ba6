// The note page of a meeting, offscreen: which of "Enhance notes", the
// enhancing capsule and the transcript card shows in each phase, the ask
// box's chips giving way to them, the capsule opening and closing the card
// while presses elsewhere close it, and the "Share" menu.
#include "click_faults.h"
#include "library/context_library.h"
#include "notes_fakes.h"
#include "qml_smoke.h"
#include "testsupport.h"
#include "ui/capture/capture_detail_model.h"
#include "ui/notes/note_draft.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QtTest>

using namespace TestSupport;

namespace {

// A library with the enhance engine and one finished meeting with a
// transcript; the app is a fake host.
struct PageFixture
{
    TempHome home;
    FakeNotesHost host;
    CaptureRecord record;

    PageFixture()
    {
        QDir().mkpath(home.root() + "/engines");
        writeFile(home.root() + "/engines/notes.md",
                  "---\nname: Enhanced notes\ndescription: Notes of the call\nscope: meeting\nauto: true\n---\nDo it.\n");
        writeFile(home.root() + "/engines/followup.md",
                  "---\nname: Follow-up\ndescription: A follow-up mail\nscope: meeting\n---\nDo it.\n");
        ContextLibrary::shared().reloadEngines(true);
        record = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Weekly sync", {"mic"},
                                                        QDateTime::currentDateTime().addSecs(-1800));
        record.meta.endedAt = record.meta.startedAt.addSecs(25 * 60);
        record.meta.attendees = QStringList{"Ana", "Bo", "Cy", "Di"};
        ContextLibrary::shared().save(record);
        ContextLibrary::shared().writeTranscript({segment(Speaker::me, 4, "Ship the beta on Friday"),
                                                  segment(Speaker::them, 9, "Agreed")},
                                                 record);
        NotesHost::setCurrent(&host);
    }
    ~PageFixture()
    {
        NotesHost::setCurrent(nullptr);
        NoteDraft::forgetAll();
    }
    QString id() const { return record.id(); }
    // Enhanced notes of a heading and that many points.
    void writeLongNotes(int points) const
    {
        QDir().mkpath(record.folder + "/handoffs");
        QString notes = "## Launch\n";
        for (int i = 0; i < points; ++i)
            notes += QString("- point %1 of the call\n").arg(i);
        writeFile(record.folder + "/handoffs/notes.md", notes.toUtf8());
    }
};

// The page with the window's top-bar slot above it, as the Library window shows them.
QmlSmoke::LoadedView loadPage(const QString &captureID)
{
    return QmlSmoke::loadSnippet("note-page", QStringLiteral(R"(
Rectangle {
    width: 900; height: 760
    color: "white"
    Loader { objectName: "topBar"; x: 700; y: 12; sourceComponent: page.topBarItems }
    CaptureNoteView { id: page; objectName: "notePage"; y: 52; width: parent.width; height: parent.height - 52; captureID: "%1" }
}
)").arg(captureID), QSize(900, 760));
}

bool shown(QQuickItem *root, const QString &name)
{
    QQuickItem *item = QmlSmoke::findItem(root, name);
    return item && item->isVisible();
}

} // namespace

class CaptureNoteViewsTest : public QObject
{
    Q_OBJECT
private slots:
    void everyPhaseShowsItsPieces_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("pill");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("chips");
        QTest::addColumn<int>("tab");
        QTest::newRow("ready to enhance") << "ready" << true << false << false << false << 0;
        QTest::newRow("enhancing") << "enhancing" << false << true << false << false << 0;
        QTest::newRow("enhanced") << "enhanced" << false << false << false << true << 1;
        QTest::newRow("live with the card open") << "live" << false << false << true << false << 0;
        QTest::newRow("enhancing with the card open") << "enhancing-card" << false << false << true << false << 0;
    }
    void everyPhaseShowsItsPieces()
    {
        QFETCH(QString, phase);
        QFETCH(bool, button);
        QFETCH(bool, pill);
        QFETCH(bool, card);
        QFETCH(bool, chips);
        QFETCH(int, tab);
        PageFixture f;
        ScriptedRecording live(f.record);
        if (phase == "live") {
            live.segments = {segment(Speaker::me, 0, "Morning all")};
            f.host.setLive(&live);
            NoteDraft::of(f.record)->setText("# Launch\nship beta friday");
        } else if (phase.startsWith("enhancing")) {
            f.host.runs.setRun(f.id() + "/notes", EngineRunState::running());
        } else if (phase == "enhanced") {
            QDir().mkpath(f.record.folder + "/handoffs");
            writeFile(f.record.folder + "/handoffs/notes.md", "## Launch\n- We ship the beta on Friday.\n");
        }

        QmlSmoke::WarningRecorder warnings;
        auto view = loadPage(f.id());
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *root = view.root();
        QQuickItem *page = QmlSmoke::findItem(root, "notePage");
        QVERIFY(page);
        QObject *note = page->property("model").value<QObject *>();
        QCOMPARE(QmlSmoke::findItem(root, "titleField")->property("text").toString(), QStringLiteral("Weekly sync"));
        QVERIFY(shown(root, "chip-more-4"));  // four attendees: three and "+1"
        QVERIFY(shown(root, "shareButton"));
        if (card)
            note->setProperty("showTranscript", true);
        QTRY_COMPARE(shown(root, "enhanceButton"), button);
        QTRY_COMPARE(shown(root, "enhancingPill"), pill);
        QTRY_COMPARE(shown(root, "transcriptCard"), card);
        if (card)  // in full before the grab
            QTRY_COMPARE(QmlSmoke::valueOf(root, "transcriptCard", "opacity").toDouble(), 1.0);
        QCOMPARE(bool(QmlSmoke::findItem(root, "outsidePressWatch")), card);
        QObject *dock = QmlSmoke::findItem(root, "askDock")->property("model").value<QObject *>();
        QCOMPARE(dock->property("showsChips").toBool(), chips);
        QCOMPARE(note->property("tab").toInt(), tab);
        QVERIFY(!QmlSmoke::grab(*view.window, "capture-note-" + phase).isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
        f.host.setLive(nullptr);
    }

    // Long enhanced notes open with only the lines on screen built.
    void longEnhancedNotesBuildOnlyTheLinesOnScreen()
    {
        PageFixture f;
        f.writeLongNotes(3000);
        QmlSmoke::WarningRecorder warnings;
        auto view = loadPage(f.id());
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QTRY_VERIFY(shown(view.root(), "enhancedText"));
        auto *lines = QmlSmoke::findItem(view.root(), "enhancedText")->findChild<QAbstractItemModel *>();
        QVERIFY(lines);
        QTRY_COMPARE(lines->rowCount(), 3001);
        QTRY_VERIFY(QmlSmoke::countItems(view.root(), "enhancedLine") > 0);
        const int built = QmlSmoke::countItems(view.root(), "enhancedLine");
        QVERIFY2(built < 200, qPrintable(QString("%1 of 3001 lines built").arg(built)));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // Long notes run on beneath the dock at the foot of the page: where its
    // fade hides them, a press beside the player and the ask box stays with
    // the dock and reaches no line hidden beneath (the click audit over the
    // page, its layers pressed at a grid of points).
    void theDockKeepsThePressesOverTheNotesBeneath()
    {
        PageFixture f;
        f.writeLongNotes(200);
        QmlSmoke::WarningRecorder warnings;
        auto view = loadPage(f.id());
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QTRY_VERIFY(QmlSmoke::countItems(view.root(), "enhancedLine") > 0);
        const QStringList faults = clickFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void capsuleTogglesTheCardAndPressesElsewhereCloseIt()
    {
        PageFixture f;
        auto view = loadPage(f.id());
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *root = view.root();
        QQuickItem *capsule = QmlSmoke::findItem(root, "audioControl");

        // Twice on the capsule: open, then closed (the second press is inside, not outside).
        QVERIFY(QmlSmoke::click(*view.window, capsule));
        QTRY_VERIFY(shown(root, "transcriptCard"));
        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(root, "transcriptCard")));
        QCoreApplication::processEvents();  // a close is queued behind the press
        QVERIFY(shown(root, "transcriptCard"));
        QVERIFY(QmlSmoke::click(*view.window, capsule));
        QTRY_VERIFY(!shown(root, "transcriptCard"));

        // A press on the chips closes the card; the right button too.
        for (const auto button : {Qt::LeftButton, Qt::RightButton}) {
            QVERIFY(QmlSmoke::click(*view.window, capsule));
            QTRY_VERIFY(shown(root, "transcriptCard"));
            QQuickItem *chips = QmlSmoke::findItem(root, "chips");
            QTest::mouseClick(view.window.get(), button, {}, chips->mapToScene(QPointF(2, 2)).toPoint());
            QTRY_VERIFY(!shown(root, "transcriptCard"));
        }
    }

    void shareMenuCopiesWhatThereIs()
    {
        PageFixture f;
        QStringList out;
        auto &hooks = CapturePageHooks::shared();
        const auto restore = qScopeGuard([&hooks, saved = hooks] { hooks = saved; });
        hooks.copy = [&](const QString &text) { out << text; };
        hooks.showNotice = [&](const QString &text) { out << "pill:" + text; };

        auto view = loadPage(f.id());
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *root = view.root();
        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(root, "shareButton")));
        QQuickItem *overlay = view.window->contentItem();
        QTRY_VERIFY(shown(overlay, "copyTranscript"));
        // Nothing typed and nothing enhanced: only the transcript and the folder.
        QVERIFY(!QmlSmoke::findItem(overlay, "copyMyNotes")->isEnabled());
        QVERIFY(!QmlSmoke::findItem(overlay, "copyEnhancedNotes")->isEnabled());
        QVERIFY(QmlSmoke::findItem(overlay, "showInFolder")->isEnabled());
        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(overlay, "copyTranscript")));
        QTRY_COMPARE(out, (QStringList{"[00:00:04] Me: Ship the beta on Friday\n[00:00:09] Them: Agreed", "pill:Copied"}));

        // Typed spaces still count as notes.
        NoteDraft::of(f.record)->setText("  ");
        QTRY_VERIFY(!shown(overlay, "copyTranscript"));
        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(root, "shareButton")));
        QTRY_VERIFY(shown(overlay, "copyMyNotes"));
        QVERIFY(QmlSmoke::findItem(overlay, "copyMyNotes")->isEnabled());
        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(overlay, "copyMyNotes")));
        QTRY_COMPARE(out.mid(2), (QStringList{"  ", "pill:Copied"}));
    }
};

QTEST_MAIN(CaptureNoteViewsTest)
#include "test_capture_note_views.moc"
