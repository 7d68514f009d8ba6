// uses-x-display
#include "app/hot_key.h"
#include "platform/x11_hot_keys.h"
#include "testsupport.h"

#include <QScopeGuard>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// Presses Control+Alt+key from a second X connection, as another program would.
void press(Display *d, int keyCode, bool withNumLock = false)
{
    const int ctrl = XKeysymToKeycode(d, XStringToKeysym("Control_L"));
    const int alt = XKeysymToKeycode(d, XStringToKeysym("Alt_L"));
    const int numLock = XKeysymToKeycode(d, XStringToKeysym("Num_Lock"));
    if (withNumLock) {
        XTestFakeKeyEvent(d, numLock, True, 0);
        XTestFakeKeyEvent(d, numLock, False, 0);
    }
    XTestFakeKeyEvent(d, ctrl, True, 0);
    XTestFakeKeyEvent(d, alt, True, 0);
    XTestFakeKeyEvent(d, keyCode, True, 0);
    XTestFakeKeyEvent(d, keyCode, False, 0);
    XTestFakeKeyEvent(d, alt, False, 0);
    XTestFakeKeyEvent(d, ctrl, False, 0);
    if (withNumLock) {
        XTestFakeKeyEvent(d, numLock, True, 0);
        XTestFakeKeyEvent(d, numLock, False, 0);
    }
    XSync(d, False);
}

} // namespace

class HotKeysTest : public QObject
{
    Q_OBJECT
    Display *other = nullptr;
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !(other = XOpenDisplay(nullptr)))
            QSKIP("no X display (run the tests through scripts/test.sh, which starts Xvfb)");
        HotKey::setBackend(&X11HotKeys::shared());
    }
    void cleanupTestCase()
    {
        if (other)
            XCloseDisplay(other);
    }

    void pressesReachTheirActions()
    {
        TestSupport::TempHome home;
        int b = 0, n = 0;
        {
            HotKey keyB(HotKey::keyB, HotKey::controlAlt, [&] { ++b; });
            HotKey keyN(HotKey::keyN, HotKey::controlAlt, [&] { ++n; });
            QVERIFY(keyB.isRegistered());
            QVERIFY(keyN.id() == keyB.id() + 1);
            press(other, HotKey::keyB);
            QTRY_COMPARE(b, 1);
            press(other, HotKey::keyB, true);  // Num Lock on still matches
            press(other, HotKey::keyN);
            QTRY_COMPARE(b, 2);
            QTRY_COMPARE(n, 1);
        }
        // Destroyed keys stop responding; the combination can be taken again.
        // Presses arrive in order, so once the later press has reached the
        // new key, the earlier one would have reached the old one. The X
        // server may still have delivered the earlier press under the old
        // grab; read after the new key took the combination, it goes there.
        press(other, HotKey::keyB);
        int later = 0;
        HotKey again(HotKey::keyB, HotKey::controlAlt, [&] { ++later; });
        QVERIFY(again.isRegistered());
        press(other, HotKey::keyB);
        QTRY_VERIFY(later >= 1);
        QVERIFY(later <= 2);
        QCOMPARE(b, 2);
    }

    // A hot key held down acts once, however long the key repeats; pressed
    // anew after its release, it acts again.
    void heldKeyActsOnce()
    {
        TestSupport::TempHome home;
        int b = 0;
        HotKey keyB(HotKey::keyB, HotKey::controlAlt, [&] { ++b; });
        QVERIFY(keyB.isRegistered());
        const int keys[] = {int(XKeysymToKeycode(other, XStringToKeysym("Control_L"))),
                            int(XKeysymToKeycode(other, XStringToKeysym("Alt_L"))), HotKey::keyB};
        const auto releaseAll = [&] {
            for (int i = 2; i >= 0; --i)
                XTestFakeKeyEvent(other, unsigned(keys[i]), False, 0);
            XSync(other, False);
        };
        auto released = qScopeGuard(releaseAll);
        for (const int key : keys)
            XTestFakeKeyEvent(other, unsigned(key), True, 0);
        XSync(other, False);
        QTRY_COMPARE(b, 1);
        QTRY_COMPARE(home.logLines().filter("a hot key is held; it acts again once pressed anew").size(), 1);
        QCOMPARE(b, 1);
        released.dismiss();
        releaseAll();
        press(other, HotKey::keyB);
        QTRY_COMPARE(b, 2);
    }

    // A press that comes while another key is being grabbed is read by that
    // grab's round trip, and still reaches its action.
    void pressDuringAnotherGrab()
    {
        TestSupport::TempHome home;
        int b = 0;
        HotKey keyB(HotKey::keyB, HotKey::controlAlt, [&] { ++b; });
        QVERIFY(keyB.isRegistered());
        press(other, HotKey::keyB);  // no event of this test's loop runs before the grab
        HotKey keyN(HotKey::keyN, HotKey::controlAlt, [] {});
        QVERIFY(keyN.isRegistered());
        QTRY_COMPARE(b, 1);
    }

    void takenCombinationIsSkipped()
    {
        TestSupport::TempHome home;
        const Window root = DefaultRootWindow(other);
        XGrabKey(other, HotKey::keyS, HotKey::controlAlt, root, False, GrabModeAsync, GrabModeAsync);
        XSync(other, False);
        HotKey keyS(HotKey::keyS, HotKey::controlAlt, [] {});
        HotKey keyA(HotKey::keyA, HotKey::controlAlt, [] {});
        QVERIFY(!keyS.isRegistered());
        QVERIFY(keyA.isRegistered());
        XUngrabKey(other, HotKey::keyS, HotKey::controlAlt, root);
        XSync(other, False);
        QVERIFY(!home.logLines().filter("is unavailable").isEmpty());
    }
};

QTEST_MAIN(HotKeysTest)
#include "test_x11_hot_keys.moc"
