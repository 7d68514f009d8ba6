/*
 * Shows a capture's notes in one window kept for the whole process, and links notes views to the
 * app model. The host passes requests on to the model and folds the changes of the live session
 * into one signal. The window is built by the first show() or makeAhead() and after that only
 * hidden and shown again. Its capture and tab live in a state object that the QML view is given,
 * so show() switches content by setting that state. The geometry is stored while the window is
 * visible and checked against the current screens when the window is built.
 */
#include "app/meeting_notes_window.h"

#include "app/app_model.h"
#include "app/rest_gate.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "recording/capture_session.h"
#include "ui/windows/keyboard_focus.h"
#include "ui/windows/qml_runtime.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

AppNotesHost::AppNotesHost(AppModel &model, QObject *parent)
    : NotesHost(parent)
    , model_(model)
{
    // The links move to the new session before the signal goes out, so whoever reacts to it finds
    // them already in place.
    connect(&model_, &AppModel::sessionChanged, this, [this] {
        followSession();
        emit sessionChanged();
    });
    followSession();
}

void AppNotesHost::followSession()
{
    // Old links are cut first: a replaced session must no longer signal, and following the same
    // one twice would double every signal.
    for (const auto &link : sessionLinks_)
        disconnect(link);
    sessionLinks_.clear();
    // The cast yields null for no session as well as for another kind of session; either way no
    // links are made.
    if (auto *live = dynamic_cast<CaptureSession *>(model_.session())) {
        sessionLinks_ << connect(live, &CaptureSession::segmentsChanged, this, &NotesHost::sessionChanged)
                      << connect(live, &CaptureSession::volatileChanged, this, &NotesHost::sessionChanged)
                      << connect(live, &CaptureSession::recordChanged, this, &NotesHost::sessionChanged);
    }
}

RecordingSession *AppNotesHost::session() const
{
    return model_.session();
}

std::optional<QString> AppNotesHost::finishingCaptureID() const
{
    return model_.finishingCaptureID();
}

void AppNotesHost::openPage(const SidebarItem &item)
{
    model_.navigate(item, LibraryTab::transcript);
}

void AppNotesHost::stopCapture()
{
    model_.stopCapture();
}

void AppNotesHost::startCaptureFromPrep(const CaptureRecord &brief)
{
    model_.startCaptureFromPrep(brief);
}

HandoffRuns &AppNotesHost::engineRuns()
{
    return model_.handoffRuns();
}

void AppNotesHost::openInLibrary(const QString &captureID)
{
    model_.navigate(SidebarItem::capture(captureID), LibraryTab::transcript);
}

void AppNotesHost::openAsk(const QString &captureID)
{
    model_.openAsk(captureID);
}

void AppNotesHost::runEngineInPill(const Engine &engine, const QString &captureID)
{
    model_.runEngineInPill(engine, captureID);
}

MeetingNotesWindow &MeetingNotesWindow::shared()
{
    static auto *instance = new MeetingNotesWindow();  // lives as long as the process
    return *instance;
}

QRect MeetingNotesWindow::defaultGeometry(const QRect &available)
{
    // QRect::right() is left + width - 1, hence the + 1. On an area from 0,0 that is 1920 wide, a
    // window 400 wide lands at x 1496, y 56.
    return QRect(QPoint(available.right() + 1 - size.width() - 24, available.top() + 56), size);
}

QRect MeetingNotesWindow::restoredGeometry(const QRect &saved, const QList<QRect> &screens, const QRect &fallback)
{
    // With nothing stored yet the setting converts to a null rectangle, which is not valid.
    if (!saved.isValid())
        return fallback;
    const QRect place(saved.topLeft(), saved.size().expandedTo(minimumSize));
    // Only the top 40 pixels are tested, since a window whose upper edge is off screen is hard to
    // drag back.
    const QRect topEdge(place.topLeft(), QSize(place.width(), 40));
    for (const QRect &screen : screens) {
        const QRect shown = topEdge.intersected(screen);
        // Each screen is measured alone. On a 1920 wide screen a window 400 wide saved at x 1840
        // still shows 80 and is kept; at 1850 it shows 70 and the fallback is used.
        if (shown.width() >= 80 && shown.height() >= 20)
            return place;
    }
    return fallback;
}

namespace {
QString tabName(MeetingNotesTab tab)
{
    switch (tab) {
    case MeetingNotesTab::mine: return QStringLiteral("mine");
    case MeetingNotesTab::enhanced: return QStringLiteral("enhanced");
    case MeetingNotesTab::handoffs: return QStringLiteral("handoffs");
    }
    return {};
}
} // namespace

void MeetingNotesWindow::show(const QString &captureID, MeetingNotesTab tab, bool activate)
{
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("notes"),
                  QStringLiteral("window shows ") + captureID + QStringLiteral(" on ") + tabName(tab)
                      + (activate ? QString() : QStringLiteral(" without activating")));
    // The state is set before the view is finished, so a view completed here already finds the
    // capture and tab to show.
    state.setCaptureID(captureID);
    state.setTab(tab);
    QQuickView *view = window_ ? window_.get() : makeWindow();
    view_->finish();
    showTitle();
    // Shown without activation the window manager leaves the focus where it
    // is (the xcb plugin then sets _NET_WM_USER_TIME 0); only for this show.
    view->setProperty("_q_showWithoutActivating", !activate);
    view->show();
    view->raise();
    if (activate)
        view->requestActivate();
    // The document the capture took is made again, for the next one, at rest.
    RestGate::shared().whenAtRest(view, [this] {
        // The root is looked up when the callback runs, not when it is queued, and a missing one
        // just skips the call.
        if (QQuickItem *root = rootItem())
            QMetaObject::invokeMethod(root, "makeSpare");
    });
}

void MeetingNotesWindow::makeAhead(ViewAhead::AtRest atRest, std::function<void()> done)
{
    // Builds the window without showing it; a later show() then reuses it and calls finish() on
    // the same view.
    if (!window_)
        makeWindow();
    view_->begin(std::move(atRest), std::move(done));
}

QQuickItem *MeetingNotesWindow::rootItem() const
{
    return view_ ? view_->root() : nullptr;
}

void MeetingNotesWindow::close(const QString &captureID)
{
    // A request for a capture other than the one on show leaves the window alone.
    if (state.captureID().isEmpty() || state.captureID() != captureID)
        return;
    // Must come before hide(), because remember() ignores a window that is not visible.
    remember();
    if (window_)
        window_->hide();
    state.setCaptureID(QString());
}

void MeetingNotesWindow::showTitle()
{
    if (!window_ || state.captureID().isEmpty())
        return;
    const auto record = ContextLibrary::shared().record(state.captureID());
    window_->setTitle(record ? record->meta.title : QStringLiteral("Notes"));
}

void MeetingNotesWindow::remember()
{
    if (window_ && window_->isVisible())
        Settings::shared().setValue(settingsKey, window_->geometry());
}

QQuickView *MeetingNotesWindow::makeWindow()
{
    // Connected once per call, so callers check `window_` first; a second call would log each tab
    // change twice.
    QObject::connect(&state, &MeetingNotesState::tabChanged, &state, [this] {
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("notes"),
                      QStringLiteral("window tab ") + tabName(state.tab()) + QStringLiteral(" of ") + state.captureID());
    });
    window_ = std::make_unique<QQuickView>(&QmlRuntime::engine(), nullptr);
    QQuickView *view = window_.get();
    view->setFlags(Qt::Window);
    view->setColor(Qt::white);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    KeyboardFocus::follow(view, KeyboardFocus::Closing::ctrlW);
    // The view refers to both the window and `state`, so the window has to exist by now.
    view_ = std::make_unique<ViewAhead>(*view, QUrl(QStringLiteral("qrc:/qml/MeetingNotesView.qml")),
                                        QVariantMap{{QStringLiteral("notes"), QVariant::fromValue(&state)}}, nullptr);
    view->setMinimumSize(minimumSize);
    view->resize(size);
    // This geometry serves as the fallback only when there is no primary screen.
    QRect fallback = view->geometry();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        fallback = defaultGeometry(screen->availableGeometry());
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    // Placed before the signals below are connected, so restoring does not write back to the
    // settings.
    view->setGeometry(restoredGeometry(Settings::shared().value(settingsKey).toRect(), screens, fallback));
    // A title typed on a page, or given when the meeting stops, shows at once.
    QObject::connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, view, [this] { showTitle(); });
    // Moves and resizes are remembered; the close button only hides.
    QObject::connect(view, &QWindow::xChanged, view, [this] { remember(); });
    QObject::connect(view, &QWindow::yChanged, view, [this] { remember(); });
    QObject::connect(view, &QWindow::widthChanged, view, [this] { remember(); });
    QObject::connect(view, &QWindow::heightChanged, view, [this] { remember(); });
    return view;
}
