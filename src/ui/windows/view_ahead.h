#pragma once
#include <QQmlIncubator>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QObject;
class QQuickItem;
class QQuickView;

// Makes a view's root a piece per frame, between the frames the engine's
// incubation controller gives it, and calls `done` once it is made or failed.
class RootIncubator : public QQmlIncubator
{
public:
    explicit RootIncubator(std::function<void()> done);

protected:
    void statusChanged(Status status) override;

private:
    std::function<void()> done_;
};

// Makes a window's root view before the window is first shown: the view
// compiles on the loader thread, its root is made a piece per frame, the
// window takes it at a rest, and at the next rest the window is made on the
// display and drawn once unseen. The first show then only puts on screen
// what is made. A show asked for before all that is over takes what is made
// and makes the rest at once (finish()). Main thread only.
class ViewAhead
{
public:
    // Runs `work` at the app's next rest, unless `context` is gone by then.
    using AtRest = std::function<void(QObject *context, std::function<void()> work)>;

    // `taken` runs once, with the root, when the window takes it.
    ViewAhead(QQuickView &window, QUrl source, QVariantMap properties, std::function<void(QQuickItem *root)> taken);
    ~ViewAhead();

    // Begins making the root; `done` runs once the window is drawn unseen
    // (or was shown meanwhile). Asked once.
    void begin(AtRest atRest, std::function<void()> done);
    // The window holds its root on return: what is not made yet is made now.
    void finish();
    // The root, once the window holds it.
    QQuickItem *root() const;

    // Makes the window on the display without mapping it and, where the
    // windows are drawn by the processor, draws it once into its own buffer
    // (never on screen), so that its first show draws only what changed.
    static void drawUnseen(QQuickView &window);

private:
    void take();

    QQuickView &window_;
    const QUrl source_;
    const QVariantMap properties_;
    std::function<void(QQuickItem *)> taken_;
    std::unique_ptr<RootIncubator> incubator_;
    bool held_ = false;
};
