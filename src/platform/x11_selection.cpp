#include "platform/x11_selection.h"

#include "platform/x11_display.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <thread>

namespace {

// Waits for an event `wanted` takes, until `deadline` runs out.
bool waitFor(Display *display, XEvent &event, const QElapsedTimer &clock, int deadline,
             const std::function<bool(const XEvent &)> &wanted)
{
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (wanted(event))
                return true;
        }
        const qint64 left = deadline - clock.elapsed();
        if (left <= 0)
            return false;
        pollfd socket{ConnectionNumber(display), POLLIN, 0};
        if (poll(&socket, 1, int(left)) < 0 && errno != EINTR)
            return false;
    }
}

// Takes the property the holder wrote (deleting it, which also asks a holder
// sending in pieces for the next); no value when it is not there.
std::optional<QByteArray> takeProperty(Display *display, Window window, Atom property, Atom *type)
{
    QByteArray bytes;
    long offset = 0;
    for (;;) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, window, property, offset, 1 << 16, False, AnyPropertyType, &actualType, &format,
                               &count, &after, &data) != Success)
            return std::nullopt;
        if (actualType == None) {
            if (data)
                XFree(data);
            return std::nullopt;
        }
        *type = actualType;
        const int unit = format == 32 ? int(sizeof(long)) : format / 8;
        bytes.append(reinterpret_cast<const char *>(data), qsizetype(count) * unit);
        XFree(data);
        offset += long(count * unit / 4);
        if (after == 0)
            break;
    }
    XDeleteProperty(display, window, property);
    XFlush(display);
    return bytes;
}

std::optional<QString> readOver(Display *display, int answerWithinMs)
{
    QElapsedTimer clock;
    clock.start();
    if (XGetSelectionOwner(display, XA_PRIMARY) == None)
        return std::nullopt;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incremental = XInternAtom(display, "INCR", False);
    const Atom into = XInternAtom(display, "PELKO_SELECTION", False);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    std::optional<QString> text;
    for (const Atom target : {utf8, Atom(XA_STRING)}) {
        XConvertSelection(display, XA_PRIMARY, target, into, window, CurrentTime);
        XFlush(display);
        XEvent event;
        if (!waitFor(display, event, clock, answerWithinMs, [&](const XEvent &e) {
                return e.type == SelectionNotify && e.xselection.requestor == window;
            }))
            break;  // no answer: the holder is not given another go
        if (event.xselection.property == None)
            continue;  // not offered as this kind of text
        Atom type = None;
        std::optional<QByteArray> bytes = takeProperty(display, window, into, &type);
        if (bytes && type == incremental) {
            // Sent in pieces: each comes as a new value of the property, an
            // empty one ends it.
            bytes = QByteArray();
            for (;;) {
                if (!waitFor(display, event, clock, answerWithinMs, [&](const XEvent &e) {
                        return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == into
                               && e.xproperty.state == PropertyNewValue;
                    })) {
                    bytes.reset();
                    break;
                }
                Atom pieceType = None;
                const std::optional<QByteArray> piece = takeProperty(display, window, into, &pieceType);
                if (!piece || piece->isEmpty())
                    break;
                bytes->append(*piece);
            }
        }
        if (bytes)
            text = target == utf8 ? QString::fromUtf8(*bytes) : QString::fromLatin1(*bytes);
        break;
    }
    XDestroyWindow(display, window);
    return text;
}

} // namespace

namespace X11Selection {

void read(QObject *context, std::function<void(std::optional<QString>)> done, int answerWithinMs)
{
    if (!X11::displayAvailable()) {
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
        done(text.isNull() ? std::nullopt : std::optional<QString>(text));
        return;
    }
    std::thread([context = QPointer<QObject>(context), done = std::move(done), answerWithinMs]() mutable {
        std::optional<QString> text;
        if (Display *display = XOpenDisplay(nullptr)) {
            text = readOver(display, answerWithinMs);
            XCloseDisplay(display);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context, text = std::move(text), done = std::move(done)] {
                if (context)
                    done(text);
            },
            Qt::QueuedConnection);
    }).detach();
}

} // namespace X11Selection
