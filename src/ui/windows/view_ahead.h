#pragma once
#include <QQmlIncubator>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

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
// what is made. A show asked for before all that is over either takes what
// is made and makes the rest at once (finish()), or waits for the root made a
// piece per frame and takes it as soon as it is made (whenMade()), which also
// begins making it where nothing was made ahead. Main thread only.
class ViewAhead
{
public:
    // Runs `work` at the app's next rest, unless `context` is gone by then.
    using AtRest = std::function<void(QObject *context, std::function<void()> work)>;

    // `taken` runs once, with the root, when the window takes it. `name`
    // names the window in the log (else the view's file name).
    ViewAhead(QQuickView &window, QUrl source, QVariantMap properties, std::function<void(QQuickItem *root)> taken,
              QString name = {});
    ~ViewAhead();

    // Begins making the root ahead; `done` runs once the window is drawn
    // unseen (or was shown meanwhile). Asked once.
    void begin(AtRest atRest, std::function<void()> done);
    // The window holds its root on return: what is not made yet is made now.
    void finish();
    // Runs `then` once the window holds its root: at once when it does, else
    // as soon as the root is made a piece per frame (not waiting for a rest).
    void whenMade(std::function<void()> then);
    // The root, once the window holds it.
    QQuickItem *root() const;
    // Its root is made, whether the window holds it yet or not.
    bool made() const;

    // Makes the window on the display without mapping it and, where the
    // windows are drawn by the processor, draws it once into its own buffer
    // (never on screen), so that its first show draws only what changed.
    static void drawUnseen(QQuickView &window);

private:
    // Compiles the view and makes its root a piece per frame, once.
    void start();
    // The root is made (or cannot be made a piece at a time).
    void rootMade();
    // Drawn unseen at the rest after the window took its root.
    void drawAtRest();
    void take();

    QQuickView &window_;
    const QUrl source_;
    const QVariantMap properties_;
    const QString name_;
    std::function<void(QQuickItem *)> taken_;
    std::unique_ptr<RootIncubator> incubator_;
    bool started_ = false;
    bool held_ = false;
    AtRest atRest_;                           // set by begin()
    std::function<void()> aheadDone_;         // told once drawn unseen
    std::vector<std::function<void()>> wanted_;  // whenMade() callers waiting for the root
};
