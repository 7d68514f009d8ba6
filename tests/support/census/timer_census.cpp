// Loaded into the real app (LD_PRELOAD) by the test of what wakes the app at
// rest. It follows every QObject through Qt's object hooks and every timer
// event the main thread delivers, and once the app has run for
// PELKO_TIMER_CENSUS_AFTER ms it counts for PELKO_TIMER_CENSUS_FOR ms. Then it
// writes the file named by PELKO_TIMER_CENSUS, a line per source:
//
//   <source>\t<timer events in the window>\t<least interval of its repeating timers in ms, 0 for none>
//
// after a first line "window <ms>". A source is the timer's object name when
// it has one, else the class of the first object above it that is not a
// timer (its owner); a timer with neither is "<class> without an owner".
// Objects of other threads are not followed: their timers are not counted.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <cstdint>

// Qt's hooks for tools that follow objects (exported by QtCore).
extern quintptr qtHookData[];

namespace {

enum Hook { addObject = 3, removeObject = 4, startup = 5 };

QMutex &lock()
{
    static QMutex mutex;
    return mutex;
}

QSet<QObject *> &objects()
{
    static QSet<QObject *> set;
    return set;
}

void started();
std::atomic<bool> begun{false};
std::atomic<bool> posted{false};

void added(QObject *object)
{
    {
        const QMutexLocker hold(&lock());
        objects().insert(object);
    }
    // Should Qt not call the start-up hook: the first object the main
    // thread makes once the application is there starts the census.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && object != app && QThread::currentThread() == app->thread() && !posted.exchange(true))
        QMetaObject::invokeMethod(app, &started, Qt::QueuedConnection);
}

void removed(QObject *object)
{
    const QMutexLocker hold(&lock());
    objects().remove(object);
}

bool isTimer(const QObject *object)
{
    const QByteArray name = object->metaObject()->className();
    return name == "QTimer" || name == "QSingleShotTimer" || name == "QQmlTimer";
}

// The object's class: a class made on QObject without a meta-object of its
// own (Qt's font cache) is named by its C++ type.
QString classOf(const QObject *object)
{
    if (object->metaObject() != &QObject::staticMetaObject)
        return QString::fromLatin1(object->metaObject()->className());
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
    const QString named = status == 0 && name ? QString::fromLatin1(name) : QStringLiteral("QObject");
    std::free(name);
    return named;
}

QString sourceOf(const QObject *timer)
{
    if (!timer->objectName().isEmpty())
        return timer->objectName();
    for (const QObject *up = timer; up; up = up->parent()) {
        if (isTimer(up))
            continue;
        // QML types carry a suffix per loaded type: the same source each time.
        const QString owner = classOf(up).remove(QRegularExpression(QStringLiteral("_QML(TYPE)?_\\d+$")));
        // A plain QObject (a context made for a connection) tells nothing:
        // the object it belongs to does.
        if (owner == QLatin1String("QObject") && up->objectName().isEmpty() && up->parent())
            return owner + QStringLiteral(" in ") + sourceOf(up->parent());
        return owner;
    }
    return QString::fromLatin1(timer->metaObject()->className()) + QStringLiteral(" without an owner");
}

class Census : public QObject
{
public:
    QSet<QObject *> own;
    QHash<QString, int> fires;
    bool counting = false;
    QElapsedTimer window;

    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (counting && event->type() == QEvent::Timer && !own.contains(receiver)
            && receiver->thread() == QCoreApplication::instance()->thread())
            ++fires[sourceOf(receiver)];
        return false;
    }

    void report(const QString &path)
    {
        counting = false;
        QHash<QString, int> least;
        auto *dispatcher = QAbstractEventDispatcher::instance(thread());
        {
            const QMutexLocker hold(&lock());
            for (QObject *object : std::as_const(objects())) {
                if (own.contains(object) || object->thread() != thread())
                    continue;
                const auto *timer = qobject_cast<const QTimer *>(object);
                if ((timer && timer->isSingleShot()) || object->metaObject()->className() == QByteArray("QSingleShotTimer"))
                    continue;
                for (const QAbstractEventDispatcher::TimerInfo &info : dispatcher->registeredTimers(object)) {
                    int &interval = least[sourceOf(object)];
                    interval = interval == 0 ? info.interval : std::min(interval, info.interval);
                }
            }
        }
        // An animation running at rest ticks the animation driver at the
        // screen's rate; each is named by where it sits, so the line tells
        // which view holds it.
        QHash<QString, int> animations;
        {
            const QMutexLocker hold(&lock());
            for (QObject *object : std::as_const(objects())) {
                if (object->thread() != thread() || !object->inherits("QQuickAbstractAnimation")
                    || !object->property("running").toBool())
                    continue;
                QStringList chain;
                for (const QObject *up = object; up && chain.size() < 12; up = up->parent())
                    chain << (up->objectName().isEmpty() ? QString::fromLatin1(up->metaObject()->className())
                                                               .remove(QRegularExpression(QStringLiteral("_QML(TYPE)?_\\d+$")))
                                                         : up->objectName());
                ++animations[QStringLiteral("running animation: ") + chain.join(QStringLiteral(" < "))];
            }
        }
        QByteArray text = "window " + QByteArray::number(window.elapsed()) + '\n';
        for (auto it = animations.cbegin(); it != animations.cend(); ++it)
            text += it.key().toUtf8() + '\t' + QByteArray::number(it.value()) + "\t0\n";
        QSet<QString> sources(least.keyBegin(), least.keyEnd());
        for (auto it = fires.cbegin(); it != fires.cend(); ++it)
            sources.insert(it.key());
        for (const QString &source : std::as_const(sources))
            text += source.toUtf8() + '\t' + QByteArray::number(fires.value(source)) + '\t'
                    + QByteArray::number(least.value(source)) + '\n';
        QFile file(path + QStringLiteral(".part"));
        if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush()) {
            file.close();
            QFile::rename(path + QStringLiteral(".part"), path);
        }
    }
};

void started()
{
    if (begun.exchange(true))
        return;
    const QString path = qEnvironmentVariable("PELKO_TIMER_CENSUS");
    if (path.isEmpty())
        return;
    auto *census = new Census;
    QCoreApplication::instance()->installEventFilter(census);
    auto *begin = new QTimer(census);
    auto *end = new QTimer(census);
    census->own = {begin, end};
    begin->setSingleShot(true);
    end->setSingleShot(true);
    QObject::connect(begin, &QTimer::timeout, census, [census, end] {
        census->counting = true;
        census->window.start();
        end->start(qEnvironmentVariableIntValue("PELKO_TIMER_CENSUS_FOR"));
    });
    QObject::connect(end, &QTimer::timeout, census, [census, path] { census->report(path); });
    begin->start(qEnvironmentVariableIntValue("PELKO_TIMER_CENSUS_AFTER"));
}

__attribute__((constructor)) void install()
{
    qtHookData[addObject] = reinterpret_cast<quintptr>(&added);
    qtHookData[removeObject] = reinterpret_cast<quintptr>(&removed);
    qtHookData[startup] = reinterpret_cast<quintptr>(&started);
}

} // namespace
