// What waits for a field being made (TypeAhead), in a view of its own: keys
// typed during a hold reach no field, then the made field in their order,
// with the keys typed after them; a waiting Return that opens another field
// has the keys after it wait for that one; a press elsewhere, or the end of
// a hold of the view's own window, types them where the keyboard is; a hold
// of another window's field leaves them waiting.
#include "qml_smoke.h"
#include "ui/kit/type_ahead.h"
#include "ui/windows/qml_runtime.h"

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

namespace {

// A field that has the keyboard, and a maker of fields like the ones a page
// makes a frame later; Return in a made field opens the next one.
const QString view = QStringLiteral(R"(
Item {
    id: root
    width: 400; height: 300
    property var made: []
    TextInput { objectName: "before"; width: 100; height: 20; focus: true }
    Component {
        id: maker
        TextInput {
            y: 40 + 30 * root.made.length
            width: 100; height: 20
            Keys.onReturnPressed: root.open()
        }
    }
    function open() { TypeAhead.hold(root) }
    function make() {
        const field = maker.createObject(root, { objectName: "made" + root.made.length })
        root.made = root.made.concat([field])
        TypeAhead.handTo(field)
    }
}
)");

// Each character pressed and released, as the window system sends them.
void keyClicks(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

QString textOf(QQuickItem *root, const QString &name)
{
    QQuickItem *item = QmlSmoke::findItem(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

} // namespace

class TypeAheadTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QmlRuntime::registerTypes(); }
    void cleanup() { TypeAhead::shared().letGo(); }

    void keysWaitForTheMadeFieldInOrder()
    {
        auto loaded = QmlSmoke::loadSnippet("waits", view);
        QVERIFY2(loaded.errors.isEmpty(), qPrintable(loaded.errors.join('\n')));
        QQuickItem *root = loaded.root();
        QQuickView *window = loaded.window.get();
        keyClicks(window, "ab");
        QCOMPARE(textOf(root, "before"), QString("ab"));

        QMetaObject::invokeMethod(root, "open");
        keyClicks(window, "Orion");
        QCOMPARE(TypeAhead::shared().waiting(), QString("Orion"));
        QCOMPARE(textOf(root, "before"), QString("ab"));
        // Made: it has the keyboard at once; what waits is typed once the
        // turn is done, before keys that came after the field was made.
        QMetaObject::invokeMethod(root, "make");
        keyClicks(window, " launch");
        QTRY_COMPARE(textOf(root, "made0"), QString("Orion launch"));
        QVERIFY(!TypeAhead::shared().holding());
        QCOMPARE(textOf(root, "before"), QString("ab"));
        keyClicks(window, "!");
        QCOMPARE(textOf(root, "made0"), QString("Orion launch!"));
    }

    void aWaitingReturnThatOpensAFieldKeepsTheRestForIt()
    {
        auto loaded = QmlSmoke::loadSnippet("chained", view);
        QVERIFY2(loaded.errors.isEmpty(), qPrintable(loaded.errors.join('\n')));
        QQuickItem *root = loaded.root();
        QMetaObject::invokeMethod(root, "open");
        keyClicks(loaded.window.get(), "first");
        QTest::keyClick(loaded.window.get(), Qt::Key_Return);
        keyClicks(loaded.window.get(), "second");
        QMetaObject::invokeMethod(root, "make");
        QTRY_COMPARE(textOf(root, "made0"), QString("first"));
        QVERIFY(TypeAhead::shared().holding());
        QCOMPARE(TypeAhead::shared().waiting(), QString("second"));
        QMetaObject::invokeMethod(root, "make");
        QTRY_COMPARE(textOf(root, "made1"), QString("second"));
        QCOMPARE(textOf(root, "made0"), QString("first"));
    }

    void noFieldComingTypesWhereTheKeyboardIs()
    {
        auto other = QmlSmoke::loadSnippet("other", view);
        QVERIFY2(other.errors.isEmpty(), qPrintable(other.errors.join('\n')));
        auto loaded = QmlSmoke::loadSnippet("letGo", view);
        QVERIFY2(loaded.errors.isEmpty(), qPrintable(loaded.errors.join('\n')));
        QQuickItem *root = loaded.root();
        QQuickView *window = loaded.window.get();
        QTRY_VERIFY(window->isActive());

        // A press: the keys typed before it land where the keyboard was.
        QMetaObject::invokeMethod(root, "open");
        keyClicks(window, "xy");
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(390, 290));
        QCOMPARE(textOf(root, "before"), QString("xy"));
        QVERIFY(!TypeAhead::shared().holding());

        // Another window's field, or its end of a hold, takes none of them;
        // that window taking the keyboard has them typed where they were.
        QMetaObject::invokeMethod(root, "open");
        keyClicks(window, "zw");
        TypeAhead::shared().letGo(other.root());
        QMetaObject::invokeMethod(other.root(), "make");
        QCoreApplication::processEvents();
        QCOMPARE(TypeAhead::shared().waiting(), QString("zw"));
        QCOMPARE(textOf(other.root(), "made0"), QString());
        other.window->requestActivate();
        QTRY_VERIFY(!TypeAhead::shared().holding());
        QCOMPARE(textOf(root, "before"), QString("xyzw"));
        QCOMPARE(textOf(other.root(), "made0"), QString());
    }
};

QTEST_MAIN(TypeAheadTest)
#include "test_type_ahead.moc"
