// What moves on screen (a spinner, the pulsing record dot, the busy mark, a
// running clock, the notes' skeleton) moves only while its window is drawn.
// The app makes its windows ahead and keeps them hidden; anything that goes
// on moving there wakes the app at the screen's rate for no one, at rest.
// An animator (the style's busy indicator turns and fades with them) is
// worse: it runs on the render thread and ends only when its window draws a
// frame, so one started in a hidden window never ends and keeps the app's
// animation clock ticking until the window is shown.
//
// The kit's moving pieces are tried in a window shown, hidden, changed while
// hidden and shown again; and every view is read for what moves: no
// animators and no control whose style moves with them (but the kit's
// Spinner), and every endless animation and repeating timer running only
// while its window is drawn (SharedViews.showing of its Window.visibility).
#include "allow_table.h"
#include "qml_smoke.h"
#include "source_files.h"
#include "ui/windows/qml_runtime.h"

#include <QFileInfo>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The animations and timers under `root` that are running, named by type.
QStringList moving(const QObject *root)
{
    QStringList running;
    for (const QObject *object : root->findChildren<QObject *>()) {
        if ((object->inherits("QQuickAbstractAnimation") || object->inherits("QQmlTimer"))
            && object->property("running").toBool())
            running << QString::fromLatin1(object->metaObject()->className());
    }
    return running;
}

// The places in views that animators or the styled controls that use them
// may stay, with why.
const QHash<QString, QString> kMovingAllowed{
    {QStringLiteral("Spinner: BusyIndicator"),
     QStringLiteral("the kit's spinner: the style's control with its moving part made of a plain animation")},
};

} // namespace

class MovingViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QmlRuntime::registerTypes(); }

    void theKitsMovingPiecesStopWithTheirWindow_data()
    {
        QTest::addColumn<QString>("piece");    // the kit's view, as declared
        QTest::addColumn<QString>("busy");     // the property that makes it move, toggled while hidden
        QTest::newRow("spinner") << "Spinner { running: true }" << "running";
        QTest::newRow("busy mark") << "PelkoMark { spinning: true }" << "spinning";
        QTest::newRow("record dot") << "RecordDot {}" << "";
        QTest::newRow("clock") << "ElapsedText {}" << "";
        QTest::newRow("notes' skeleton") << "NotePlaceholder { width: 200 }" << "";
    }

    void theKitsMovingPiecesStopWithTheirWindow()
    {
        QFETCH(QString, piece);
        QFETCH(QString, busy);
        auto view = QmlSmoke::loadSnippet(QStringLiteral("Moving"),
                                          QStringLiteral("Item { width: 240; height: 120\n") + piece + QStringLiteral("\n}"),
                                          QSize(240, 120));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QObject *root = view.root();
        QTRY_VERIFY2(!moving(root).isEmpty(), "it does not move where it is shown");

        view.window->hide();
        QTRY_VERIFY2(moving(root).isEmpty(), qPrintable(moving(root).join(", ")));
        // Stopped and started again while hidden: what it starts (a fade, a
        // turn) must end or wait too.
        if (!busy.isEmpty()) {
            QObject *item = root->findChildren<QQuickItem *>().value(0);
            QVERIFY(item);
            QVERIFY(item->setProperty(busy.toLatin1(), false));
            QVERIFY(item->setProperty(busy.toLatin1(), true));
            QVERIFY(item->setProperty(busy.toLatin1(), false));
            QTRY_VERIFY2(moving(root).isEmpty(), qPrintable(moving(root).join(", ")));
            QVERIFY(item->setProperty(busy.toLatin1(), true));
            QTRY_VERIFY2(moving(root).isEmpty(), qPrintable(moving(root).join(", ")));
        }

        view.window->show();
        QTRY_VERIFY2(!moving(root).isEmpty(), "it does not move again when its window is shown");
    }

    void whatMovesInTheViewsStopsWithItsWindow()
    {
        static const QRegularExpression animator(QStringLiteral("(?<![\\w.])(\\w*Animator)\\s*(?:on\\s+[\\w.]+\\s*)?\\{"));
        static const QRegularExpression styled(
            QStringLiteral("(?<![\\w.])(BusyIndicator|PageIndicator|StackView)\\s*\\{"));
        static const QRegularExpression indeterminate(QStringLiteral("\\bindeterminate\\s*:"));
        static const QRegularExpression mover(
            QStringLiteral("(?<![\\w.])(Timer|\\w*Animation)\\s*(?:on\\s+[\\w.]+\\s*)?\\{"));
        static const QRegularExpression showingCheck(QStringLiteral("\\bSharedViews\\.showing\\(\\s*(?:\\w+\\.)?Window\\.visibility\\s*\\)"));
        static const QRegularExpression shownProperty(
            QStringLiteral("readonly\\s+property\\s+bool\\s+shown\\s*:[^\\n]*SharedViews\\.showing\\(\\s*Window\\.visibility\\s*\\)"));
        static const QRegularExpression usesShown(QStringLiteral("(?<![\\w])(?:\\w+\\.)?shown\\b"));

        QList<SourceFiles::Found> found;
        int movers = 0;
        for (const SourceFiles::File &view : SourceFiles::files(SourceFiles::srcRoot(), {".qml"})) {
            const QString name = QFileInfo(view.path).completeBaseName();
            const QString &code = view.code;
            const auto at = [&](qsizetype place) { return QStringLiteral("%1:%2").arg(view.name).arg(SourceFiles::lineAt(code, place)); };
            for (auto it = animator.globalMatch(code); it.hasNext();) {
                const auto match = it.next();
                found << SourceFiles::Found{name + QStringLiteral(": ") + match.captured(1),
                                            at(match.capturedStart()) + QStringLiteral(": ") + match.captured(1)};
            }
            for (auto it = styled.globalMatch(code); it.hasNext();) {
                const auto match = it.next();
                found << SourceFiles::Found{name + QStringLiteral(": ") + match.captured(1),
                                            at(match.capturedStart()) + QStringLiteral(": ") + match.captured(1)
                                                + QStringLiteral(" (use the kit's Spinner)")};
            }
            for (auto it = indeterminate.globalMatch(code); it.hasNext();) {
                const auto match = it.next();
                found << SourceFiles::Found{name + QStringLiteral(": indeterminate"),
                                            at(match.capturedStart()) + QStringLiteral(": an indeterminate progress bar")};
            }
            const bool hasShown = shownProperty.match(code).hasMatch();
            for (auto it = mover.globalMatch(code); it.hasNext();) {
                const auto match = it.next();
                const qsizetype open = match.capturedEnd() - 1;
                const QString block = code.mid(open, SourceFiles::pastBlock(code, open) - open);
                const bool endless = match.captured(1) == QLatin1String("Timer")
                                         ? SourceFiles::propertyOf(block, QStringLiteral("repeat")) == QLatin1String("true")
                                         : SourceFiles::propertyOf(block, QStringLiteral("loops")) == QLatin1String("Animation.Infinite");
                if (!endless)
                    continue;
                ++movers;
                const QString running = SourceFiles::propertyOf(block, QStringLiteral("running"));
                if (showingCheck.match(running).hasMatch() || (hasShown && usesShown.match(running).hasMatch()))
                    continue;
                found << SourceFiles::Found{name + QStringLiteral(": ") + match.captured(1),
                                            at(match.capturedStart()) + QStringLiteral(": ") + match.captured(1)
                                                + QStringLiteral(" running: ")
                                                + (running.isEmpty() ? QStringLiteral("(not set)") : running)};
            }
        }
        QVERIFY2(movers >= 3, "the views' endless animations and repeating timers were not read");
        const QString mismatch = SourceFiles::tableMismatch(
            found, kMovingAllowed,
            QStringLiteral("what moves in a view and may move on while its window is hidden (no animators and no "
                           "BusyIndicator but the kit's Spinner; an endless animation or a repeating timer runs "
                           "while `SharedViews.showing(Window.visibility)`, or a `shown` property of its view "
                           "made of it):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_MAIN(MovingViewsTest)
#include "test_moving_views.moc"
