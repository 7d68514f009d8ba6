#include "qml_smoke.h"

#include "ui/windows/qml_runtime.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <algorithm>
#include <optional>

namespace {
// The views are loaded in windows of the test's own, on the offscreen
// platform, as CTest runs every test: a test started by hand on a display
// that other programs (or other copies of it) share would have another's
// window take the keyboard from its own mid-test (keys typed into nothing, a
// field left and checked). Set before main() makes the application; a
// platform named in the environment is kept (xcb, to watch a test run).
[[maybe_unused]] const bool offscreen = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

QMutex recorderMutex;
QStringList recorded;
QtMessageHandler previousHandler = nullptr;
int recorders = 0;

// QML prints some of its errors below warning level: a delegate a view could
// not make ("Cannot create delegate"), an object whose making was given up
// ("Object or context destroyed during incubation"). Each such line opens
// with the place in a QML file; the scripts' own console lines do not.
bool isQmlError(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        return false;
    const QLatin1String category(context.category ? context.category : "");
    if (category == QLatin1String("js") || category == QLatin1String("qml"))
        return false;
    return message.startsWith(QLatin1String("qrc:/")) || message.startsWith(QLatin1String("file:"))
           || message.startsWith(QLatin1String("<Unknown File>"));
}

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg || isQmlError(type, context, message)) {
        QMutexLocker lock(&recorderMutex);
        recorded << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
// Whether messages still come to the recorders. QtTest puts in a handler of
// its own as the run starts and passes nothing on, so a recorder made before
// then (a member of the test object) would report silence whatever QML said.
bool hookedIn()
{
    const QtMessageHandler now = qInstallMessageHandler(recordMessage);
    qInstallMessageHandler(now);
    return now == recordMessage;
}
} // namespace

namespace QmlSmoke {

WarningRecorder::WarningRecorder()
{
    QMutexLocker lock(&recorderMutex);
    if (recorders++ == 0) {
        recorded.clear();
        previousHandler = qInstallMessageHandler(recordMessage);
    }
}

WarningRecorder::~WarningRecorder()
{
    QMutexLocker lock(&recorderMutex);
    if (--recorders == 0)
        qInstallMessageHandler(previousHandler);
}

QStringList WarningRecorder::messages() const
{
    QMutexLocker lock(&recorderMutex);
    if (!hookedIn())
        return recorded + QStringList{QStringLiteral("the warning recorder heard nothing: a message handler was "
                                                     "put in after it (a recorder made before the test run starts)")};
    return recorded;
}

void WarningRecorder::clear()
{
    QMutexLocker lock(&recorderMutex);
    recorded.clear();
}

namespace {
// Whether an asynchronous Loader under the item is still building its item.
bool stillLoading(QQuickItem *item)
{
    if (!item)
        return false;
    if (item->inherits("QQuickLoader") && item->property("status").toInt() == 2 /* Loader.Loading */)
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), stillLoading);
}
} // namespace

QQuickItem *LoadedView::root() const
{
    return window ? window->rootObject() : nullptr;
}

LoadedView load(const QUrl &source, QSize size, const QVariantMap &properties)
{
    LoadedView loaded;
    loaded.window = std::make_unique<QQuickView>(&QmlRuntime::engine(), nullptr);
    loaded.window->setResizeMode(size.isValid() ? QQuickView::SizeRootObjectToView
                                                : QQuickView::SizeViewToRootObject);
    loaded.window->setInitialProperties(properties);
    loaded.window->setSource(source);
    for (const auto &error : loaded.window->errors())
        loaded.errors << error.toString();
    if (!loaded.window->rootObject() && loaded.errors.isEmpty())
        loaded.errors << QStringLiteral("no root item from %1").arg(source.toString());
    if (size.isValid())
        loaded.window->resize(size);
    loaded.window->show();
    if (!QTest::qWaitForWindowExposed(loaded.window.get()))
        loaded.errors << QStringLiteral("the window was never exposed");
    else if (!settle(loaded))
        loaded.errors << QStringLiteral("a page built in pieces was not done within 15 s");
    return loaded;
}

bool settle(const LoadedView &view)
{
    if (!view.window || !QTest::qWaitFor([&] { return !stillLoading(view.root()); }, 15000))
        return false;
    view.window->grabWindow();  // what was built is laid out
    return true;
}

LoadedView loadSnippet(const QString &name, const QString &qml, QSize size)
{
    // Each text gets a file of its own: the engine caches components by URL.
    static QTemporaryDir folder;
    static int count = 0;
    const QString path = folder.filePath(QStringLiteral("%1-%2.qml").arg(name).arg(++count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        LoadedView failed;
        failed.errors << QStringLiteral("cannot write ") + path;
        return failed;
    }
    file.write("import QtQuick\nimport Pelko\nimport \"qrc:/qml\"\n" + qml.toUtf8());
    file.close();
    return load(QUrl::fromLocalFile(path), size);
}

QString grab(QQuickView &window, const QString &name)
{
    const QString folder = QStringLiteral(PELKO_TEST_BINARY_DIR) + QStringLiteral("/grabs");
    QDir().mkpath(folder);
    const QImage image = window.grabWindow();
    if (image.isNull())
        return {};
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(path) ? path : QString();
}

QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

bool shown(QQuickItem *root, const QString &objectName)
{
    const QQuickItem *item = findItem(root, objectName);
    return item && item->isVisible();
}

bool hidden(QQuickItem *root, const QString &objectName)
{
    const QQuickItem *item = findItem(root, objectName);
    return item && !item->isVisible();
}

QVariant valueOf(QQuickItem *root, const QString &objectName, const char *property)
{
    const QQuickItem *item = findItem(root, objectName);
    return item ? item->property(property) : QVariant();
}

int countItems(QQuickItem *root, const QString &objectName)
{
    if (!root)
        return 0;
    int found = root->objectName() == objectName ? 1 : 0;
    for (QQuickItem *child : root->childItems())
        found += countItems(child, objectName);
    return found;
}

namespace {

// The middle of a visible item in the window, once its place has stayed the
// same over a few frames; none when the item is missing or hidden.
std::optional<QPoint> restingCentre(QQuickView &window, QQuickItem *item)
{
    if (!item || !item->isVisible())
        return std::nullopt;
    // Cards built by asynchronous loaders and rows laid out at the next polish
    // move and grow over a few frames: the item is taken where it has come to
    // rest, not where it was when it was first found. An item of a view that
    // an asynchronous Loader is still making is found before its anchors and
    // sizes hold: it rests once no Loader of the window is making anything.
    QPointer<QQuickItem> watched(item);
    QRectF last;
    int still = 0;
    QElapsedTimer waited;
    waited.start();
    while (still < 3 && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        window.grabWindow();  // polishes, lays out and renders a frame
        if (!watched || !watched->isVisible())
            return std::nullopt;
        const QRectF rect = watched->mapRectToScene(QRectF(0, 0, watched->width(), watched->height()));
        still = (!rect.isEmpty() && rect == last && !stillLoading(window.rootObject())) ? still + 1 : 0;
        last = rect;
    }
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

bool click(QQuickView &window, QQuickItem *item)
{
    const std::optional<QPoint> centre = restingCentre(window, item);
    if (!centre)
        return false;
    QTest::mouseClick(&window, Qt::LeftButton, {}, *centre);
    return true;
}

bool hover(QQuickView &window, QQuickItem *item)
{
    const std::optional<QPoint> centre = restingCentre(window, item);
    if (!centre)
        return false;
    // From a corner, so that the pointer comes onto the item.
    QTest::mouseMove(&window, QPoint(1, 1));
    QTest::mouseMove(&window, *centre);
    return true;
}

void dragScrollBar(QQuickWindow *window, QQuickItem *bar, bool up, int steps)
{
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    QQuickItem *handle = bar->property("contentItem").value<QQuickItem *>();
    const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    const int to = up ? 1 : window->height() - 1;
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(window, QPoint(from.x(), from.y() + (to - from.y()) * i / steps));
        window->requestUpdate();
        frames.wait(1000);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(from.x(), to));
}

} // namespace QmlSmoke
