#include "platform/x11_selection.h"

#include "platform/x11_display.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QPointer>
#include <QSet>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib's event names would hide Qt's (QEvent::KeyPress); none is used here.
#undef KeyPress
#undef ButtonRelease

#include <poll.h>
#include <thread>

namespace {

// Waits for an event `wanted` takes, until `deadline` (on `clock`) runs out.
bool waitFor(Display *display, XEvent &event, const QElapsedTimer &clock, qint64 deadline,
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

// Asks a selection's holder for it in one target after another, over a
// window of its own, each answer within its limit and all within theirs.
class Requestor
{
public:
    struct Answer
    {
        enum class Kind { data, refused, silent };
        Kind kind = Kind::silent;
        QByteArray bytes;
        Atom type = None;
    };

    Requestor(Display *display, int answerWithinMs, int wholeWithinMs)
        : display_(display), answerWithinMs_(answerWithinMs), wholeWithinMs_(wholeWithinMs)
    {
        clock_.start();
        into_ = XInternAtom(display, "PELKO_SELECTION", False);
        incremental_ = XInternAtom(display, "INCR", False);
        window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window_, PropertyChangeMask);
    }
    ~Requestor() { XDestroyWindow(display_, window_); }
    Requestor(const Requestor &) = delete;
    Requestor &operator=(const Requestor &) = delete;

    // Asks for the selection in `target`: its data, a refusal, or silence
    // past the limits.
    Answer convert(Atom selection, Atom target);

private:
    qint64 deadline() const { return std::min<qint64>(lastAnswer_ + answerWithinMs_, wholeWithinMs_); }

    Display *display_;
    int answerWithinMs_;
    int wholeWithinMs_;
    QElapsedTimer clock_;
    qint64 lastAnswer_ = 0;
    Window window_ = 0;
    Atom into_ = None;
    Atom incremental_ = None;
};

Requestor::Answer Requestor::convert(Atom selection, Atom target)
{
    using Kind = Answer::Kind;
    XConvertSelection(display_, selection, target, into_, window_, CurrentTime);
    XFlush(display_);
    XEvent event;
    if (!waitFor(display_, event, clock_, deadline(), [&](const XEvent &e) {
            return e.type == SelectionNotify && e.xselection.requestor == window_;
        }))
        return {};
    lastAnswer_ = clock_.elapsed();
    if (event.xselection.property == None)
        return {Kind::refused};
    Answer answer{Kind::data};
    std::optional<QByteArray> bytes = takeProperty(display_, window_, into_, &answer.type);
    if (!bytes)
        return {Kind::refused};
    if (answer.type == incremental_) {
        // Sent in pieces: each comes as a new value of the property, an
        // empty one ends it; the first tells the piece's type.
        answer.type = None;
        bytes = QByteArray();
        for (;;) {
            if (!waitFor(display_, event, clock_, deadline(), [&](const XEvent &e) {
                    return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == into_
                           && e.xproperty.state == PropertyNewValue;
                }))
                return {};
            lastAnswer_ = clock_.elapsed();
            Atom pieceType = None;
            const std::optional<QByteArray> piece = takeProperty(display_, window_, into_, &pieceType);
            if (!piece)
                return {Kind::refused};
            if (answer.type == None)
                answer.type = pieceType;
            if (piece->isEmpty())
                break;
            bytes->append(*piece);
        }
    }
    answer.bytes = std::move(*bytes);
    return answer;
}

// The text of a selection ("PRIMARY", "CLIPBOARD"): UTF-8, else Latin-1.
std::optional<QString> textOver(Display *display, const char *name, int answerWithinMs)
{
    using Kind = Requestor::Answer::Kind;
    const Atom selection = XInternAtom(display, name, False);
    if (XGetSelectionOwner(display, selection) == None)
        return std::nullopt;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Requestor requestor(display, answerWithinMs, answerWithinMs);
    for (const Atom target : {utf8, Atom(XA_STRING)}) {
        const Requestor::Answer answer = requestor.convert(selection, target);
        if (answer.kind == Kind::silent)
            return std::nullopt;  // no answer: the holder is not given another go
        if (answer.kind == Kind::refused)
            continue;  // not offered as this kind of text
        return target == utf8 ? QString::fromUtf8(answer.bytes) : QString::fromLatin1(answer.bytes);
    }
    return std::nullopt;
}

// The targets that are the selection protocol's own or another name of the
// text; the text is kept once, as "text/plain".
bool isTextName(const QString &name)
{
    static const QSet<QString> names{"UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "C_STRING", "text/plain"};
    return names.contains(name);
}

bool isMimeType(const QString &name)
{
    return name.contains(QLatin1Char('/')) || name.startsWith(QLatin1String("x-"));
}

std::optional<X11Selection::Formats> clipboardOver(Display *display, int answerWithinMs, int wholeWithinMs)
{
    using Kind = Requestor::Answer::Kind;
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    if (XGetSelectionOwner(display, clipboard) == None)
        return X11Selection::Formats();
    Requestor requestor(display, answerWithinMs, wholeWithinMs);
    const Requestor::Answer targets = requestor.convert(clipboard, XInternAtom(display, "TARGETS", False));
    if (targets.kind != Kind::data)
        return std::nullopt;
    // A list of atoms, each kept in a long by Xlib.
    QList<Atom> atoms;
    for (qsizetype at = 0; at + qsizetype(sizeof(long)) <= targets.bytes.size(); at += sizeof(long))
        atoms << Atom(*reinterpret_cast<const unsigned long *>(targets.bytes.constData() + at));
    QList<char *> names(atoms.size(), nullptr);
    if (!atoms.isEmpty() && !XGetAtomNames(display, atoms.data(), int(atoms.size()), names.data()))
        return std::nullopt;
    QHash<QString, Atom> offered;
    QStringList order;
    for (qsizetype i = 0; i < atoms.size(); ++i) {
        const QString name = QString::fromLatin1(names[i]);
        XFree(names[i]);
        if (!offered.contains(name))
            order << name;
        offered.insert(name, atoms[i]);
    }

    // What to ask for, in the holder's order: (format kept, target asked).
    QList<QPair<QString, Atom>> wanted;
    bool textTaken = false;
    for (const QString &name : std::as_const(order)) {
        if (isTextName(name)) {
            if (textTaken)
                continue;
            for (const char *source : {"UTF8_STRING", "text/plain", "STRING"}) {
                if (offered.contains(QLatin1String(source))) {
                    wanted.append({QLatin1String(source), offered.value(QLatin1String(source))});
                    textTaken = true;
                    break;
                }
            }
        } else if (isMimeType(name)) {
            wanted.append({name, offered.value(name)});
        }
    }

    X11Selection::Formats formats;
    for (const auto &[name, target] : std::as_const(wanted)) {
        const Requestor::Answer answer = requestor.convert(clipboard, target);
        if (answer.kind != Kind::data)
            return std::nullopt;
        if (name == QLatin1String("UTF8_STRING") || name == QLatin1String("text/plain"))
            formats.append({QStringLiteral("text/plain"), answer.bytes});
        else if (name == QLatin1String("STRING"))
            formats.append({QStringLiteral("text/plain"), QString::fromLatin1(answer.bytes).toUtf8()});
        else
            formats.append({name, answer.bytes});
    }
    return formats;
}

// Runs `work` over a connection of its own on a thread of its own and hands
// its answer to `done` on the main thread, while `context` lives.
template<typename Answer>
void offTheMainThread(QObject *context, std::function<Answer(Display *)> work, std::function<void(Answer)> done)
{
    std::thread([context = QPointer<QObject>(context), work = std::move(work), done = std::move(done)]() mutable {
        Answer answer{};
        if (Display *display = XOpenDisplay(nullptr)) {
            answer = work(display);
            XCloseDisplay(display);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context, answer = std::move(answer), done = std::move(done)] {
                if (context)
                    done(answer);
            },
            Qt::QueuedConnection);
    }).detach();
}

void readTextOf(const char *selection, QObject *context, std::function<void(std::optional<QString>)> done,
                int answerWithinMs)
{
    offTheMainThread<std::optional<QString>>(
        context, [selection, answerWithinMs](Display *display) { return textOver(display, selection, answerWithinMs); },
        std::move(done));
}

// Takes the pastes of Qt's editable text items while another app holds
// what they paste: Qt would read it at once, waiting for that app. The paste
// keys put in the clipboard's text in place of the text selected; a click of
// the middle button puts in the primary selection where it was clicked.
class TextItemPastes : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const bool keys = event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste);
        const bool middle = event->type() == QEvent::MouseButtonRelease
                            && static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton;
        if (!keys && !middle)
            return false;
        if ((!receiver->inherits("QQuickTextInput") && !receiver->inherits("QQuickTextEdit"))
            || receiver->property("readOnly").toBool())
            return false;
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (keys ? clipboard->ownsClipboard() : (!clipboard->supportsSelection() || clipboard->ownsSelection()))
            return false;  // our own: Qt has it at hand
        const QPointer<QObject> field(receiver);
        std::optional<QPointF> at;
        if (middle)
            at = static_cast<QMouseEvent *>(event)->position();
        readTextOf(keys ? "CLIPBOARD" : "PRIMARY", receiver, [field, at](std::optional<QString> text) {
            if (!field || !text || text->isEmpty() || field->property("readOnly").toBool())
                return;
            if (at) {
                // Where it was clicked (a TextInput's press has put its cursor there already).
                int position = -1;
                if (field->metaObject()->indexOfMethod("positionAt(qreal,qreal)") >= 0)
                    QMetaObject::invokeMethod(field, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, at->x()),
                                              Q_ARG(qreal, at->y()));
                if (position < 0)
                    position = field->property("cursorPosition").toInt();
                QMetaObject::invokeMethod(field, "deselect");
                QMetaObject::invokeMethod(field, "insert", Q_ARG(int, position), Q_ARG(QString, *text));
                return;
            }
            if (!field->property("activeFocus").toBool())
                return;  // the user has gone elsewhere meanwhile
            const int start = field->property("selectionStart").toInt();
            const int end = field->property("selectionEnd").toInt();
            if (start != end)
                QMetaObject::invokeMethod(field, "remove", Q_ARG(int, start), Q_ARG(int, end));
            QMetaObject::invokeMethod(field, "insert", Q_ARG(int, field->property("cursorPosition").toInt()),
                                      Q_ARG(QString, *text));
        }, X11Selection::kAnswerWithinMs);
        return true;
    }
};

// Qt's clipboard where it is the app's own (no X): every MIME format of it.
X11Selection::Formats qtClipboard()
{
    X11Selection::Formats formats;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return formats;
    for (const QString &format : data->formats())
        if (isMimeType(format))
            formats.append({format, data->data(format)});
    return formats;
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
    readTextOf("PRIMARY", context, std::move(done), answerWithinMs);
}

void keepTextItemsFromWaiting()
{
    // The first receiver of the notice takes every receiver off (itself
    // among them) before the others are called, and comes back as the first
    // for the next copy.
    QClipboard *clipboard = QGuiApplication::clipboard();
    static std::function<void()> cut;
    cut = [clipboard] {
        QObject::disconnect(clipboard, &QClipboard::dataChanged, nullptr, nullptr);
        QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [] { cut(); });
    };
    cut();
    static bool keysTaken = false;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !std::exchange(keysTaken, true))
        QCoreApplication::instance()->installEventFilter(new TextItemPastes(QCoreApplication::instance()));
}

void readClipboard(QObject *context, std::function<void(std::optional<Formats>)> done, int answerWithinMs,
                   int wholeWithinMs)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        done(qtClipboard());
        return;
    }
    offTheMainThread<std::optional<Formats>>(
        context,
        [answerWithinMs, wholeWithinMs](Display *display) {
            return clipboardOver(display, answerWithinMs, wholeWithinMs);
        },
        std::move(done));
}

} // namespace X11Selection
