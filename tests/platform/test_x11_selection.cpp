// uses-x-display
// Reading the selections another app holds: the main thread goes on while
// the holder takes its time. The primary selection's text comes back as the
// holder offers it (UTF-8, else Latin-1); the clipboard comes back with every
// format, large ones in pieces, and dictation's paste puts it back whole
// afterwards; nothing held or no answer gives none.
#include "dictation/paste_transaction.h"
#include "platform/qt_paste_board.h"
#include "platform/x11_selection.h"
#include "speech/speech_analyzer.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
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
    explicit Holder(bool holds = true, const char *selection = "PRIMARY")
    {
        display_ = XOpenDisplay(nullptr);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, atom(selection), holds ? window_ : None, CurrentTime);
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
    void answer(const QByteArray &text, Atom offered) { serve({{nameOf(offered), text}}); }

    // Answers the request kept from `formats` (name → data), the list of
    // them included; data of `pieceSize` bytes or more goes in pieces of that
    // size, each once the reader took the one before.
    void serve(const QList<QPair<QByteArray, QByteArray>> &formats, int pieceSize = 1 << 30)
    {
        const QByteArray asked = nameOf(request_.target);
        const Window requestor = request_.requestor;
        const Atom property = request_.property;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = requestor;
        reply.xselection.selection = request_.selection;
        reply.xselection.target = request_.target;
        reply.xselection.time = request_.time;
        reply.xselection.property = property;
        QByteArray data;
        if (asked == "TARGETS") {
            QList<long> atoms{long(atom("TARGETS"))};
            for (const auto &format : formats)
                atoms << long(atom(format.first.constData()));
            XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(atoms.constData()), int(atoms.size()));
        } else if (auto it = std::find_if(formats.cbegin(), formats.cend(), [&](const auto &f) { return f.first == asked; });
                   it != formats.cend()) {
            data = it->second;
            if (data.size() < pieceSize) {
                XChangeProperty(display_, requestor, property, request_.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
                data.clear();
            } else {
                XSelectInput(display_, requestor, PropertyChangeMask);
                const long size = long(data.size());
                XChangeProperty(display_, requestor, property, atom("INCR"), 32, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(&size), 1);
            }
        } else {
            reply.xselection.property = None;
        }
        XSendEvent(display_, requestor, False, 0, &reply);
        XSync(display_, False);
        // In pieces: the next one each time the reader deleted the last, an
        // empty one to end.
        for (qsizetype at = 0; !data.isNull();) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != PropertyNotify || event.xproperty.window != requestor || event.xproperty.atom != property
                || event.xproperty.state != PropertyDelete)
                continue;
            const QByteArray piece = data.mid(at, pieceSize);
            XChangeProperty(display_, requestor, property, request_.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(piece.constData()), int(piece.size()));
            XFlush(display_);
            if (piece.isEmpty())
                data = QByteArray();
            at += piece.size();
        }
        XSelectInput(display_, requestor, NoEventMask);
        XSync(display_, False);
    }

private:
    QByteArray nameOf(Atom atom)
    {
        char *name = XGetAtomName(display_, atom);
        const QByteArray text(name);
        XFree(name);
        return text;
    }

    Display *display_ = nullptr;
    Window window_ = 0;
    XSelectionRequestEvent request_{};
};

using Read = std::optional<std::optional<QString>>;
using Formats = QList<QPair<QByteArray, QByteArray>>;
using Result = PasteTransaction::Result;

// What a copy in another app offers: its text beside rich text and a picture.
Formats copied(qsizetype pictureSize = 64)
{
    QByteArray picture("\x89PNG", 4);
    for (qsizetype i = 0; picture.size() < pictureSize; ++i)
        picture += char(i * 7);
    return {{"text/html", "<b>café</b> saved"}, {"UTF8_STRING", "café saved"}, {"image/png", picture}};
}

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

    // An editable text item (in a window made ahead and hidden, say) does
    // not ask an app that copies something for its formats: Qt would, on
    // this thread, at every copy.
    void aCopyElsewhereIsNotAskedAbout()
    {
        X11Selection::keepTextItemsFromWaiting();  // as the app does at its start
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nTextInput { text: \"words\" }", QUrl());
        std::unique_ptr<QObject> field(component.create());
        QVERIFY2(field, qPrintable(component.errorString()));
        // Qt holds the clipboard first: once it has let go, it has heard of
        // the copy, and the text items have had their turn.
        QGuiApplication::clipboard()->setText("ours before");
        Holder holder(true, "CLIPBOARD");
        QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        QVERIFY2(!holder.request(0), "a text item asked the app that copied for its formats");
    }

    // A paste in a text field of what another app holds: this thread ticks on
    // while that app takes its time, and its text goes in once it is in: the
    // paste keys put the clipboard in place of the text selected, the middle
    // button the primary selection where it was clicked.
    void pastesInATextFieldLeaveTheMainThreadFree_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("keys");
        QTest::addColumn<QString>("after");
        QTest::newRow("TextInput, keys") << "TextInput" << true << "one three";
        QTest::newRow("TextEdit, keys") << "TextEdit" << true << "one three";
        QTest::newRow("TextInput, middle button") << "TextInput" << false << "threeone two";
        QTest::newRow("TextEdit, middle button") << "TextEdit" << false << "threeone two";
    }
    void pastesInATextFieldLeaveTheMainThreadFree()
    {
        QFETCH(QString, type);
        QFETCH(bool, keys);
        QFETCH(QString, after);
        X11Selection::keepTextItemsFromWaiting();  // as the app does at its start
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nWindow { width: 200; height: 60; visible: true\n"
                                         "property Item field: field\n"
                                         "%1 { id: field; anchors.fill: parent; focus: true; text: \"one two\" } }")
                              .arg(type)
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> made(component.create());
        auto *window = qobject_cast<QQuickWindow *>(made.get());
        QVERIFY2(window, qPrintable(component.errorString()));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QObject *field = window->property("field").value<QObject *>();
        QTRY_VERIFY(field->property("activeFocus").toBool());
        QMetaObject::invokeMethod(field, "select", Q_ARG(int, 4), Q_ARG(int, 7));
        Holder holder(true, keys ? "CLIPBOARD" : "PRIMARY");
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(5);
        if (keys)
            QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        else
            QTest::mouseClick(window, Qt::MiddleButton, {}, QPoint(1, 5));  // before the first letter
        QVERIFY2(holder.request(5000), "what is pasted was not asked for");
        const int before = ticks;
        QTRY_VERIFY2(ticks >= before + 3, "the main thread waited for the holder");
        QVERIFY(field->property("text").toString().endsWith("one two"));
        holder.answer("three", holder.atom("UTF8_STRING"));
        QTRY_COMPARE(field->property("text").toString(), after);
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

    // Every format of the clipboard, the list first: the text as UTF-8 under
    // "text/plain", the rest under their own names, a large one in pieces.
    void theClipboardComesWithEveryFormat_data()
    {
        QTest::addColumn<int>("pictureSize");
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("at once") << 64 << (1 << 30);
        QTest::newRow("a large picture in pieces") << 3'000'000 << 256 * 1024;
    }
    void theClipboardComesWithEveryFormat()
    {
        QFETCH(int, pictureSize);
        QFETCH(int, pieceSize);
        Holder holder(true, "CLIPBOARD");
        const Formats offered = copied(pictureSize);
        std::optional<std::optional<X11Selection::Formats>> read;
        X11Selection::readClipboard(this, [&](std::optional<X11Selection::Formats> formats) { read = formats; });
        for (qsizetype asked = 0; asked <= offered.size(); ++asked) {
            QVERIFY(holder.request(5000));
            holder.serve(offered, pieceSize);
        }
        QTRY_VERIFY(read);
        QVERIFY(read->has_value());
        const X11Selection::Formats expected{{"text/html", offered[0].second},
                                             {"text/plain", offered[1].second},
                                             {"image/png", offered[2].second}};
        QCOMPARE(read->value(), expected);
    }

    void noClipboardWithoutAnAnswer_data()
    {
        QTest::addColumn<bool>("holds");
        QTest::addColumn<int>("answers");  // requests answered before it goes silent
        QTest::newRow("nobody holds it: empty") << false << 0;
        QTest::newRow("no list of formats") << true << 0;
        QTest::newRow("silent after the list") << true << 1;
    }
    void noClipboardWithoutAnAnswer()
    {
        QFETCH(bool, holds);
        QFETCH(int, answers);
        Holder holder(holds, "CLIPBOARD");
        std::optional<std::optional<X11Selection::Formats>> read;
        X11Selection::readClipboard(
            this, [&](std::optional<X11Selection::Formats> formats) { read = formats; }, 300);
        for (int i = 0; i < answers; ++i) {
            QVERIFY(holder.request(5000));
            holder.serve(copied());
        }
        QTRY_VERIFY(read);
        if (holds)
            QVERIFY(!read->has_value());
        else
            QCOMPARE(read->value(), X11Selection::Formats());
    }

    // Dictation's paste saves the clipboard another app holds, pastes, and
    // puts back every format after the hold; this thread, which draws the
    // app's windows, ticks on while the holder keeps each answer.
    void thePasteGoesOnWhileTheClipboardsHolderTakesItsTime()
    {
        // Qt holds the clipboard first, so that its letting go tells that it
        // has heard of the holder's copy and of every change before: one
        // heard later would be a change during the paste.
        QGuiApplication::clipboard()->setText("ours before");
        Holder holder(true, "CLIPBOARD");
        QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        const Formats offered = copied();
        QtPasteBoard board;
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(5);
        std::optional<Result> result;
        std::optional<QString> atPost;
        PasteTransaction::paste(
            "dictated words", board, 0, [] { return true; },
            [&] {
                atPost = board.text();
                return true;
            },
            TranscriberClock::system(), this, [&](Result r) { result = r; });
        // The list of formats, then each format.
        for (qsizetype asked = 0; asked <= offered.size(); ++asked) {
            QVERIFY2(holder.request(5000), "the clipboard was not asked for");
            const int before = ticks;
            QTRY_VERIFY2(ticks >= before + 3, "the main thread waited for the holder");
            QVERIFY2(!result, "the paste went on before the holder answered");
            holder.serve(offered);
        }
        QTRY_VERIFY(result);
        QCOMPARE(*result, (Result{Result::Kind::posted, true}));
        QCOMPARE(atPost, QString("dictated words"));
        // Ours now, as it was: Qt hands over what it holds without asking.
        QClipboard *clipboard = QGuiApplication::clipboard();
        QVERIFY(clipboard->ownsClipboard());
        const QMimeData *data = clipboard->mimeData();
        QCOMPARE(data->data("text/html"), offered[0].second);
        QCOMPARE(data->text(), QString::fromUtf8(offered[1].second));
        QCOMPARE(data->data("image/png"), offered[2].second);
        QVERIFY(!data->hasFormat(PasteTransaction::transientFormat));
    }

    // A holder that never answers: the paste gives up after the limit and
    // says so, having written nothing; the clipboard stays the holder's.
    void aSilentHolderLosesNothing()
    {
        Holder holder(true, "CLIPBOARD");
        QtPasteBoard board(nullptr, 300);
        std::optional<Result> result;
        bool posted = false;
        PasteTransaction::paste(
            "dictated words", board, 0, [] { return true; },
            [&] {
                posted = true;
                return true;
            },
            TranscriberClock::system(), this, [&](Result r) { result = r; });
        QVERIFY(holder.request(5000));
        QTRY_VERIFY(result);
        QCOMPARE(*result, (Result{Result::Kind::clipboardUnavailable}));
        QVERIFY(!posted);
        QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());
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
