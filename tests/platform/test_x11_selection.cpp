// uses-x-display
// Reading the primary selection held by another app: the main thread goes on
// while the holder takes its time, and the text comes back as the holder
// offers it (UTF-8, else Latin-1); nothing selected or no answer gives none.
#include "platform/x11_selection.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

namespace {

// Another app holding the selection, over a connection of its own: it
// answers a request only when the test has it do so.
class Holder
{
public:
    explicit Holder(bool holds = true)
    {
        display_ = XOpenDisplay(nullptr);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, XA_PRIMARY, holds ? window_ : None, CurrentTime);
        XSync(display_, False);
    }
    ~Holder()
    {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    Atom atom(const char *name) { return XInternAtom(display_, name, False); }

    // Waits up to `ms` for a reader's request and keeps it unanswered.
    bool request(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == SelectionRequest) {
                    request_ = event.xselectionrequest;
                    return true;
                }
            }
            const qint64 left = ms - clock.elapsed();
            if (left <= 0)
                return false;
            pollfd socket{ConnectionNumber(display_), POLLIN, 0};
            poll(&socket, 1, int(left));
        }
    }

    // Answers the request kept: with `text` when it asks for `offered`, else
    // that there is no such text.
    void answer(const QByteArray &text, Atom offered)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request_.requestor;
        reply.xselection.selection = request_.selection;
        reply.xselection.target = request_.target;
        reply.xselection.time = request_.time;
        reply.xselection.property = None;
        if (request_.target == offered) {
            XChangeProperty(display_, request_.requestor, request_.property, offered, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(text.constData()), int(text.size()));
            reply.xselection.property = request_.property;
        }
        XSendEvent(display_, request_.requestor, False, 0, &reply);
        XSync(display_, False);
    }

private:
    Display *display_ = nullptr;
    Window window_ = 0;
    XSelectionRequestEvent request_{};
};

using Read = std::optional<std::optional<QString>>;

} // namespace

class X11SelectionTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("no X display (run the tests through scripts/test.sh, which starts Xvfb)");
    }

    // The holder answers when it gets to it; this thread, which draws the
    // app's windows, is free all along.
    void theMainThreadGoesOnWhileTheHolderTakesItsTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("offered");
        QTest::newRow("UTF-8") << QStringLiteral("teh café — naïve") << QByteArray("UTF8_STRING");
        QTest::newRow("Latin-1 only") << QStringLiteral("teh café") << QByteArray("STRING");
    }
    void theMainThreadGoesOnWhileTheHolderTakesItsTime()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, offered);
        Holder holder;
        const Atom kind = holder.atom(offered.constData());
        Read read;
        X11Selection::read(this, [&](std::optional<QString> selection) { read = selection; });
        // Asked for UTF-8 first; a holder without it is asked for Latin-1.
        QVERIFY(holder.request(5000));
        if (offered == "STRING") {
            holder.answer({}, kind);
            QVERIFY(holder.request(5000));
        }
        QCoreApplication::processEvents();
        QVERIFY2(!read, "the reading returned before the holder answered");
        holder.answer(offered == "STRING" ? text.toLatin1() : text.toUtf8(), kind);
        QTRY_VERIFY(read);
        QCOMPARE(read->value_or(QString()), text);
    }

    void noTextWithoutAnAnswer_data()
    {
        QTest::addColumn<bool>("holds");
        QTest::newRow("nothing selected") << false;
        QTest::newRow("the holder never answers") << true;
    }
    void noTextWithoutAnAnswer()
    {
        QFETCH(bool, holds);
        Holder holder(holds);
        Read read;
        X11Selection::read(this, [&](std::optional<QString> selection) { read = selection; }, 300);
        QTRY_VERIFY(read);
        QVERIFY(!read->has_value());
    }
};

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    X11SelectionTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_x11_selection.moc"
