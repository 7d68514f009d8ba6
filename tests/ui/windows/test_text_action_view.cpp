// The rewrite panel over the text action's model, offscreen with the software
// renderer: what each phase shows, its buttons and keys, one grab per phase;
// struck words through re-wraps; and where the window opens by the pointer.
#include "dictation/text_action_state.h"
#include "dictation/text_diff.h"
#include "fake_dictation.h"
#include "held_agent.h"
#include "library/context_library.h"
#include "qml_smoke.h"
#include "testsupport.h"
#include "ui/kit/keyed_rows_model.h"
#include "ui/windows/text_action_window.h"

#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using namespace TestSupport;

namespace {

const WindowInfo editor{11, 4242, "gedit", "Gedit", "notes.txt"};

bool shown(QQuickItem *root, const char *name)
{
    QQuickItem *item = QmlSmoke::findItem(root, name);
    return item && item->isVisible();
}

QString textOf(QQuickItem *root, const char *name)
{
    QQuickItem *item = QmlSmoke::findItem(root, name);
    return item ? item->property("text").toString() : QString();
}

// A library with the bundled engines, a held agent and a text action.
struct Panel
{
    TempHome home;
    std::shared_ptr<HeldAgent> agent = std::make_shared<HeldAgent>();
    TextActionState state;
    MemoryPasteBoard board;
    Panel()
    {
        ContextLibrary::shared().bootstrap();
        CommandProviders::setProvider(AIProvider::claude, agent);
        state.services.board = &board;
    }
    ~Panel() { CommandProviders::setProvider(AIProvider::claude, nullptr); }
};

// The removed words' colour, and what antialiasing blends of it over white
// look like: clearly more red than green or blue. Grey and black text never is.
bool reddish(QRgb pixel)
{
    return qRed(pixel) - qGreen(pixel) > 50 && qRed(pixel) - qBlue(pixel) > 50;
}

// Where red may show in a text item: the boxes of its struck ranges, in
// window pixels, a pixel wider each way.
QList<QRect> allowed(QQuickItem *text, const QList<int> &struck)
{
    QList<QRect> boxes;
    for (int i = 0; i + 1 < struck.size(); i += 2) {
        QRectF from, to;
        QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, from), Q_ARG(int, struck[i]));
        QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, to), Q_ARG(int, struck[i + 1]));
        QRectF box = from.y() == to.y() ? QRectF(from.topLeft(), QPointF(to.x(), to.bottom()))
                                         : QRectF(0, from.y(), text->width(), to.bottom() - from.y());
        box = text->mapRectToScene(box);
        boxes << box.toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    return boxes;
}

// Red pixels of the item outside the allowed boxes, as "x,y" (the first
// few), read from what the window shows (not a fresh render).
QStringList strayRed(QQuickView &window, QQuickItem *text, const QList<int> &struck)
{
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    const QList<QRect> boxes = allowed(text, struck);
    const QRect area = text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).toAlignedRect() & shown.rect();
    QStringList stray;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!reddish(shown.pixel(x, y)))
                continue;
            if (std::none_of(boxes.begin(), boxes.end(), [&](const QRect &b) { return b.contains(x, y); }))
                stray << QStringLiteral("%1,%2").arg(x).arg(y);
        }
    return stray.mid(0, 8);
}

} // namespace

class TextActionViewTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The renderer the app picks on a display without a graphics card,
        // as under Xvfb.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }

    // Picking, running, done with notes, failed: each phase through the
    // view, grabbed, with no QML warning.
    void phases()
    {
        Panel panel;
        auto &agent = panel.agent;
        TextActionState &state = panel.state;
        int replaced = 0;
        QmlSmoke::WarningRecorder warnings;
        {
            auto view = QmlSmoke::load(QUrl("qrc:/qml/TextActionView.qml"), QSize(480, 460),
                                       {{"action", QVariant::fromValue<QObject *>(&state)}});
            QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
            QQuickItem *root = view.root();
            QSignalSpy closes(root, SIGNAL(closeRequested()));

            state.start("Their going too the park tomorow,\nand we was late.", std::nullopt, editor);
            QTRY_VERIFY(shown(root, "picker"));
            QCOMPARE(textOf(root, "title"), QString("Run an engine"));
            QVERIFY(shown(root, "engine-grammar") && shown(root, "engine-deslop"));
            QVERIFY(shown(root, "closeButton"));
            QVERIFY(!shown(root, "copyButton") && !shown(root, "replaceButton") && !shown(root, "tryAgainButton"));
            QVERIFY(!QmlSmoke::findItem(root, "sendInstruction")->isEnabled());
            QVERIFY(!QmlSmoke::grab(*view.window, "text-action-picking").isEmpty());

            // A click on an engine row runs it.
            QQuickItem *row = QmlSmoke::findItem(root, "engine-grammar");
            QTest::mouseClick(view.window.get(), Qt::LeftButton, {},
                              row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
            QTRY_COMPARE(state.phase(), TextActionState::Phase::running);
            QTRY_VERIFY(shown(root, "compare"));
            QCOMPARE(textOf(root, "title"), QString("Fix grammar"));
            QVERIFY(!shown(root, "tryAnother"));
            QVERIFY(!QmlSmoke::findItem(root, "replaceButton")->isEnabled());
            QVERIFY(!QmlSmoke::findItem(root, "copyButton")->isEnabled());
            QVERIFY(!QmlSmoke::grab(*view.window, "text-action-running").isEmpty());

            QTRY_COMPARE(agent->started(), 1);
            agent->answer(0, AgentResult::success("They're going to the park tomorrow,\nand we were late.\n"
                                                  "<<<Quibblewort-NOTES>>>\n- Their → They're\n- too → to\n"
                                                  "- was → were"));
            QTRY_COMPARE(state.phase(), TextActionState::Phase::done);
            QTRY_VERIFY(shown(root, "notes") && shown(root, "tryAnother"));
            QVERIFY(shown(root, "other-improve") && !QmlSmoke::findItem(root, "other-grammar"));
            QVERIFY(QmlSmoke::findItem(root, "replaceButton")->isEnabled());
            QCOMPARE(QmlSmoke::findItem(root, "copyButton")->property("kind").toString(), QString("quiet"));
            QVERIFY(!QmlSmoke::grab(*view.window, "text-action-done").isEmpty());

            // Return replaces; Escape closes.
            connect(&state, &TextActionState::changed, this, [] {});
            state.services.hidePanel = [&] { ++replaced; };
            state.services.canPostKeys = [] { return true; };
            int pasted = 0;
            int pasteEnded = 0;
            state.services.postPaste = [&](const WindowInfo &) { return ++pasted, true; };
            state.services.closePanel = [&] { ++pasteEnded; };
            FakeWindows windows;
            windows.front = editor;
            state.services.windows = &windows;
            root->forceActiveFocus();
            QTest::keyClick(view.window.get(), Qt::Key_Return);
            QCOMPARE(replaced, 1);
            QTest::keyClick(view.window.get(), Qt::Key_Escape);
            QCOMPARE(closes.count(), 1);
            // The paste lands a moment later; what follows starts once it has,
            // so a late outcome cannot overwrite the footer checked below.
            QTRY_COMPARE_WITH_TIMEOUT(pasteEnded, 1, 30000);
            QCOMPARE(pasted, 1);

            // Copy: the button reads Copied and the footer says so.
            QQuickItem *copy = QmlSmoke::findItem(root, "copyButton");
            QTest::mouseClick(view.window.get(), Qt::LeftButton, {},
                              copy->mapToScene(QPointF(copy->width() / 2, copy->height() / 2)).toPoint());
            QTRY_VERIFY(state.copied());
            QCOMPARE(copy->property("text").toString(), QString("Copied"));
            QCOMPARE(textOf(root, "status"), QString("Copied. Paste it back with Ctrl+V."));

            state.runEngine("improve");
            QTRY_COMPARE(agent->started(), 2);
            agent->answer(1, AgentResult::fail(AgentFailure::timedOut()));
            QTRY_COMPARE(state.phase(), TextActionState::Phase::failed);
            QTRY_VERIFY(shown(root, "failure"));
            QCOMPARE(textOf(root, "failure"), QString("Claude took too long. Try again."));
            QVERIFY(QmlSmoke::findItem(root, "tryAgainButton")->isEnabled());
            QVERIFY(!QmlSmoke::findItem(root, "copyButton")->isEnabled());
            QVERIFY(!QmlSmoke::grab(*view.window, "text-action-failed").isEmpty());

            // Without a source app Copy is the main button and Return copies.
            state.start("plain", QString("grammar"), std::nullopt);
            QTRY_COMPARE(agent->started(), 3);
            agent->answer(2, AgentResult::success("Plain."));
            QTRY_COMPARE(state.phase(), TextActionState::Phase::done);
            QTRY_VERIFY(!shown(root, "replaceButton"));
            QCOMPARE(QmlSmoke::findItem(root, "copyButton")->property("kind").toString(), QString("black"));
            root->forceActiveFocus();
            QTest::keyClick(view.window.get(), Qt::Key_Return);
            QVERIFY(state.copied());
        }
        state.cancel();
        CommandProviders::setProvider(AIProvider::claude, nullptr);
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // A rewrite of many paragraphs is one row per piece of a list kept by
    // key, never an array the view builds by reading the action's pieces
    // again for each piece (that took seconds for a long rewrite); a change
    // of the panel that leaves the comparison as it was (here Copy) touches
    // no row and keeps the rows on screen as they are.
    void aLongComparisonKeepsItsRows()
    {
        Panel panel;
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/TextActionView.qml"), QSize(480, 460),
                                   {{"action", QVariant::fromValue<QObject *>(&panel.state)}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *root = view.root();
        QString before, after;
        for (int i = 0; i < 300; ++i) {
            before += QString("Paragraph %1 was writen in haste.\n\n").arg(i);
            after += QString("Paragraph %1 was written in haste.\n\n").arg(i);
        }
        panel.state.start(before, QString("grammar"), std::nullopt);
        QTRY_COMPARE(panel.agent->started(), 1);
        panel.agent->answer(0, AgentResult::success(after));
        QTRY_COMPARE(panel.state.phase(), TextActionState::Phase::done);
        QTRY_VERIFY(panel.state.newMarked().contains("<span"));

        auto *rows = qobject_cast<KeyedRowsModel *>(QmlSmoke::findItem(root, "compare")->property("model").value<QObject *>());
        QVERIFY2(rows, "the comparison's rows are no model kept by key");
        // The rows are worked out on a worker: both sides are in a moment after the marks.
        // Two titles, the gap and both sides' pieces.
        QTRY_COMPARE(rows->count(), 3 + panel.state.oldPieces().size() + panel.state.newPieces().size());
        QCOMPARE(panel.state.newPieces().size(), 300);
        // The marks reach the rows: "writen" struck in the first piece.
        QTRY_VERIFY(!rows->rows().at(1).values.value("struck").toList().isEmpty());
        // The rows are made in the list's turns.
        QPointer<QQuickItem> shownRow;
        QTRY_VERIFY((shownRow = QmlSmoke::findItem(root, "original")));

        QSignalSpy refreshed(rows, &KeyedRowsModel::refreshed);
        QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
        QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        panel.state.copy();
        QVERIFY(panel.state.copied());
        QVERIFY(refreshed.wait());
        QCOMPARE(reset.count() + changed.count() + inserted.count(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shownRow);
        QCOMPARE(QmlSmoke::findItem(root, "original"), shownRow.data());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // The removed words of a comparison, shown as the panel shows a piece
    // (a list that clips, a loader, the piece's text) and re-wrapped at
    // several widths by the software renderer: red shows on them alone,
    // never as a stray line over words both texts share.
    void removedWordsStayStruckAloneThroughRewraps()
    {
        const QString before = "We are asking for a clearer answer about the plan and the budget of the team before "
                               "the end of the week so that everyone knows.";
        const TextDiff diff(before, "We are for a clearer answer about the and the budget of the team before the end "
                                    "of the week so that everyone");
        const TextDiff::Piece marked = diff.oldPieces(before.size()).value(0);
        QCOMPARE(marked.struck.size(), 6);
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::loadSnippet("struck",
            "Rectangle {\n"
            "    color: \"white\"\n"
            "    property var piece: ({ text: \"\", struck: [] })\n"
            "    property real lineWidth: 400\n"
            "    ListView {\n"
            "        x: 10; y: 10; width: parent.lineWidth; height: 200\n"
            "        clip: true\n"
            "        model: [parent.piece]\n"
            "        delegate: Loader {\n"
            "            required property var modelData\n"
            "            readonly property var row: modelData\n"
            "            width: ListView.view.width\n"
            "            sourceComponent: StruckText {\n"
            "                objectName: \"original\"\n"
            "                textFormat: TextEdit.RichText\n"
            "                wrapMode: TextEdit.Wrap\n"
            "                font.pixelSize: 13\n"
            "                color: \"#555555\"\n"
            "                strikeColor: \"#bf382b\"\n"
            "                text: parent.row.text\n"
            "                struck: parent.row.struck\n"
            "            }\n"
            "        }\n"
            "    }\n"
            "}\n",
            QSize(420, 300));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *root = view.root();
        QSignalSpy frames(view.window.get(), &QQuickWindow::frameSwapped);
        // Each change is drawn in the next frame.
        const auto settle = [&] { return !frames.isEmpty() || frames.wait(); };
        // First unmarked, as the panel shows a rewrite until the comparison
        // is done; then marked, then narrower and wider in turn.
        root->setProperty("piece", TextDiff::plainPieces(before, before.size()).value(0).toMap());
        QVERIFY(settle());
        frames.clear();
        root->setProperty("piece", marked.toMap());
        for (const int width : {0, 260, 330, 180, 390, 220, 300, 240}) {
            if (width > 0) {
                frames.clear();
                root->setProperty("lineWidth", width);
            }
            QVERIFY(settle());
            QQuickItem *original = QmlSmoke::findItem(root, "original");
            QVERIFY(original);
            const QStringList stray = strayRed(*view.window, original, marked.struck);
            QVERIFY2(stray.isEmpty(), qPrintable(QString("at width %1 red outside the removed words: %2")
                                                     .arg(original->width())
                                                     .arg(stray.join(' '))));
        }
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void placement_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("topLeft");
        const QRect screen(0, 0, 1920, 1080);
        QTest::newRow("open area: below and right") << QPoint(100, 100) << screen << QPoint(112, 112);
        QTest::newRow("bottom-right corner") << QPoint(1910, 1070) << screen << QPoint(1920 - 480 - 8, 1080 - 460 - 8);
        QTest::newRow("top-left edge") << QPoint(-50, -50) << screen << QPoint(8, 8);
        QTest::newRow("second screen") << QPoint(2000, 300) << QRect(1920, 0, 1280, 1024) << QPoint(2012, 312);
        QTest::newRow("panel above, second screen") << QPoint(3190, 40) << QRect(1920, 32, 1280, 992)
                                                    << QPoint(3200 - 480 - 8, 52);
        QTest::newRow("too small: right and top win") << QPoint(10, 10) << QRect(0, 0, 400, 300)
                                                      << QPoint(400 - 480 - 8, 8);
    }
    void placement()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QRect, available);
        QFETCH(QPoint, topLeft);
        QCOMPARE(TextActionWindow::place(pointer, available, TextActionWindow::defaultSize), topLeft);
    }
};

QTEST_MAIN(TextActionViewTest)
#include "test_text_action_view.moc"
