/*
 * Holds the pill's state and turns it into what the views draw: width, content key, corner radius
 * and a band map that names the view and its texts. Apart from setLibrary(), the setters ignore an
 * unchanged value; those that affect layout or band then run refresh(), which works everything out
 * again and signals the differences. Button methods go the other way: they check the current
 * content or session where needed and pass the press to a callback in actions. Recording levels
 * and times are read live from the session, not kept in the band.
 */
#include "ui/pill/pill_view_model.h"

#include "library/context_library.h"
#include "memory/memory_store.h"
#include "recording/call_detector.h"
#include "recording/recording_session.h"
#include "ui/pill/chooser_page.h"
#include "ui/pill/offer_forms.h"
#include "ui/pill/promises_page.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

constexpr int kMeterBars = 12;

// A callback that has not been set is skipped, so a button without one does nothing.
template<typename F, typename... Args>
void call(const F &fn, Args &&...args)
{
    if (fn)
        fn(std::forward<Args>(args)...);
}

// Adds the leading dot of a detail text but leaves an empty text empty, so that no lone dot is
// shown.
QString dotted(const QString &text)
{
    return text.isEmpty() ? QString() : QStringLiteral("· ") + text;
}

} // namespace

const QString PillViewModel::consentLine = QStringLiteral(
    "Heads up: I'm taking notes with Corvalint Bar so I can stay present. The recording stays on my computer.");

PillViewModel::PillViewModel(QObject *parent)
    : QObject(parent)
{
    refresh();
}

PillViewModel::~PillViewModel() = default;

ContextLibrary &PillViewModel::library() const
{
    return library_ ? *library_ : ContextLibrary::shared();
}

void PillViewModel::setLibrary(ContextLibrary *library)
{
    library_ = library;
    // Engine names and capture titles in the band come from the library, so they are looked up
    // again.
    refresh();
}

// --- Inputs ------------------------------------------------------------------------

void PillViewModel::setContent(const PillMode &content)
{
    if (content_ == content)
        return;
    // A new answer, also one under the same question, which keeps the page.
    const bool newAnswer = content.kind == PillMode::Kind::answer
                           && (content_.kind != PillMode::Kind::answer || content_.answer != content.answer);
    content_ = content;
    refresh();
    // Sent after content_ is replaced, because watchAnswer() reads the answer from there. When
    // only the answer's text differs, key, width and band stay the same, and this signal alone
    // tells the page.
    if (newAnswer)
        emit answerChanged();
}

// Hovering affects idle and recording only; under another kind, or while dictating, refresh()
// finds no difference and sends nothing.
void PillViewModel::setHovering(bool hovering)
{
    if (hovering_ == hovering)
        return;
    hovering_ = hovering;
    refresh();
}

// The hint is kept even when nothing is being recorded; consent() decides whether it counts, so a
// hint set early takes effect once the content turns to recording.
void PillViewModel::setConsentHint(bool shown)
{
    if (consentHint_ == shown)
        return;
    consentHint_ = shown;
    refresh();
}

// Dictation covers the content without replacing it: width, key and band switch over, and content_
// shows again when dictation ends.
void PillViewModel::setDictating(bool dictating)
{
    if (dictating_ == dictating)
        return;
    dictating_ = dictating;
    refresh();
}

void PillViewModel::setInboxCount(int count)
{
    if (inboxCount_ == count)
        return;
    inboxCount_ = count;
    emit statusChanged();
}

void PillViewModel::setActionsActive(bool active)
{
    if (actionsActive_ == active)
        return;
    actionsActive_ = active;
    emit statusChanged();
}

void PillViewModel::setSession(RecordingSession *session)
{
    if (session_ == session)
        return;
    session_ = session;
    // A new watcher per session: dropping the old one stops following the old meter.
    sessionWatch_ = std::make_unique<QObject>();
    if (session_)
        session_->watchMeter(sessionWatch_.get(), [this] { emit meterChanged(); });
    emit sessionChanged();
    // Sent even without a session: levels() is then empty, so a view that reads it again drops the
    // old bars.
    emit meterChanged();
}

void PillViewModel::setAsk(const QString &draft, const QString &scopeID)
{
    if (askDraft_ == draft && askScopeID_ == scopeID)
        return;
    askDraft_ = draft;
    askScopeID_ = scopeID;
    emit askChanged();
}

// The height feeds the radius and the reported size. The equality test ends the round when a view
// answers a new size with the height it already gave.
void PillViewModel::setContentHeight(double height)
{
    if (contentHeight_ == height)
        return;
    contentHeight_ = height;
    refresh();
}

// --- Derived -------------------------------------------------------------------------

bool PillViewModel::consent() const
{
    return consentHint_ && content_.kind == PillMode::Kind::recording;
}

int PillViewModel::width() const
{
    return dictating_ ? PillLayout::dictationWidth : PillLayout::width(content_, hovering_, consent());
}

QString PillViewModel::key() const
{
    return dictating_ ? PillLayout::dictationKey : PillLayout::key(content_, hovering_, consent());
}

// At a content height of 30 the radius is 15 whatever the width; at 60 it is 22 for home, which is
// 560 wide, and 20 for idle.
double PillViewModel::radius() const
{
    return PillLayout::radius(width(), contentHeight_);
}

bool PillViewModel::resting() const
{
    // Dictation is tested too, because the content underneath can still be idle.
    return content_.kind == PillMode::Kind::idle && !hovering_ && !dictating_;
}

QString PillViewModel::captureKind() const
{
    return session_ ? CaptureKinds::raw(session_->record().meta.kind) : QString();
}

QString PillViewModel::captureID() const
{
    return session_ ? session_->record().id() : QString();
}

QDateTime PillViewModel::startedAt() const
{
    return session_ ? session_->record().meta.startedAt : QDateTime();
}

QVariantList PillViewModel::levels() const
{
    QVariantList list;
    if (!session_)
        return list;
    const QList<float> all = session_->levels();
    // Takes the last 12 levels in their order: with 30 levels the loop runs from 18 to 29. With 5
    // the difference is -7, so the signed type and max() make it start at 0.
    for (qsizetype i = std::max<qsizetype>(0, all.size() - kMeterBars); i < all.size(); ++i)
        list << double(all[i]);
    return list;
}

QString PillViewModel::sourcesText() const
{
    return session_ && session_->systemAudioActive() ? QStringLiteral("Mic + system audio")
                                                     : QStringLiteral("Mic only");
}

bool PillViewModel::isEnhance(const QString &engineID) const
{
    const auto enhance = library().enhanceEngine();
    // Without an enhance engine, the id "notes" takes its place, so that id still gets the wording
    // for enhanced notes.
    return engineID == (enhance ? enhance->id : QStringLiteral("notes"));
}

// Gives nothing for an id the library does not list, so each caller picks its own words: "Handing
// off to engine…" while working, "Hand-off ready" when done.
std::optional<QString> PillViewModel::engineName(const QString &engineID) const
{
    for (const Engine &engine : library().engines()) {
        if (engine.id == engineID)
            return engine.name;
    }
    return std::nullopt;
}

PillViewModel::Titles PillViewModel::workingTitles(const QString &engineID) const
{
    if (isEnhance(engineID))
        return {QStringLiteral("Meeting ended"), QStringLiteral("· enhancing notes…")};
    return {QStringLiteral("Handing off to ") + engineName(engineID).value_or(QStringLiteral("engine"))
                + QStringLiteral("…"),
            {}};
}

PillViewModel::Titles PillViewModel::doneTitles(const QString &engineID, const QString &captureID) const
{
    const QString title = isEnhance(engineID)
                              ? QStringLiteral("Notes ready")
                              : engineName(engineID).value_or(QStringLiteral("Hand-off")) + QStringLiteral(" ready");
    QString captureTitle;
    // A capture missing from the library leaves the title empty, and with it the detail.
    if (const auto record = library().record(captureID))
        captureTitle = record->meta.title;
    return {title, dotted(captureTitle)};
}

// Lists the view names that makeBand() and offerBand() write under "view". A name added there
// belongs here too, spelled alike.
const QStringList &PillViewModel::bandViews()
{
    static const QStringList views{
        QStringLiteral("DictationBand"),
        QStringLiteral("IdleBand"),
        QStringLiteral("RecordingForm"),
        QStringLiteral("WorkingBand"),
        QStringLiteral("DoneBand"),
        QStringLiteral("MessageBand"),
        QStringLiteral("AskingBand"),
        QStringLiteral("PromisesPillView"),
        QStringLiteral("ActionRunRow"),
        QStringLiteral("PillAnswer"),
        QStringLiteral("HomeView"),
        QStringLiteral("AskBand"),
        QStringLiteral("ChooserView"),
        QStringLiteral("OfferForm"),
        QStringLiteral("MeetingForm"),
        QStringLiteral("StandInBand"),
        QStringLiteral("IdeasPillView")};
    return views;
}

// The fixed values of the band shown under the current key: which view, and
// the texts and ids its buttons need. The bands read live values from the
// model itself.
QVariantMap PillViewModel::makeBand() const
{
    using K = PillMode::Kind;
    const PillMode &m = content_;
    QVariantMap band;
    if (dictating_) {
        band[QStringLiteral("view")] = QStringLiteral("DictationBand");
        return band;
    }
    // Set for all kinds and empty where unused. offerBand() may replace the whole map and must
    // then put back what its view needs.
    band[QStringLiteral("captureID")] = m.captureID;
    band[QStringLiteral("engineID")] = m.engineID;
    switch (m.kind) {
    case K::idle:
        band[QStringLiteral("view")] = QStringLiteral("IdleBand");
        band[QStringLiteral("hovering")] = hovering_;
        break;
    case K::recording:
        band[QStringLiteral("view")] = QStringLiteral("RecordingForm");
        band[QStringLiteral("hovering")] = hovering_;
        band[QStringLiteral("consent")] = consent();
        break;
    case K::working: {
        const Titles titles = workingTitles(m.engineID);
        band[QStringLiteral("view")] = QStringLiteral("WorkingBand");
        band[QStringLiteral("title")] = titles.title;
        band[QStringLiteral("detail")] = titles.detail;
        break;
    }
    case K::done: {
        const Titles titles = doneTitles(m.engineID, m.captureID);
        band[QStringLiteral("view")] = QStringLiteral("DoneBand");
        band[QStringLiteral("title")] = titles.title;
        band[QStringLiteral("detail")] = titles.detail;
        break;
    }
    case K::message:
        band[QStringLiteral("view")] = QStringLiteral("MessageBand");
        band[QStringLiteral("text")] = m.text;
        band[QStringLiteral("isError")] = m.isError;
        break;
    case K::asking:
        band[QStringLiteral("view")] = QStringLiteral("AskingBand");
        band[QStringLiteral("title")] = QStringLiteral("Searching your library…");
        band[QStringLiteral("detail")] = QStringLiteral("· ") + m.text;  // even for an empty question
        break;
    case K::choose:
    case K::offerCapture:
    case K::prep:
    case K::callEnded:
    case K::meeting:
    case K::ideas:
        offerBand(m, band);
        break;
    case K::promises:
        band[QStringLiteral("view")] = QStringLiteral("PromisesPillView");
        band[QStringLiteral("ids")] = m.promiseIDs;
        break;
    case K::action:
        band[QStringLiteral("view")] = QStringLiteral("ActionRunRow");
        band[QStringLiteral("runID")] = m.runID;
        break;
    case K::answer:
        // The answer itself stays out of the band; it travels through answerChanged and
        // watchAnswer().
        band[QStringLiteral("view")] = QStringLiteral("PillAnswer");
        break;
    case K::home:
        band[QStringLiteral("view")] = QStringLiteral("HomeView");
        break;
    case K::ask:
        band[QStringLiteral("view")] = QStringLiteral("AskBand");
        break;
    }
    return band;
}

void PillViewModel::offerBand(const PillMode &m, QVariantMap &band) const
{
    using K = PillMode::Kind;
    // Read once, so the offer texts made from it belong to one moment, that of the latest
    // refresh().
    const QDateTime now = QDateTime::currentDateTime();
    switch (m.kind) {
    case K::choose: {
        // The header as the page opens; the engines below follow the library.
        const auto record = library().record(m.captureID);
        band[QStringLiteral("view")] = QStringLiteral("ChooserView");
        band[QStringLiteral("title")] = ChooserPage::savedTitle(record);
        band[QStringLiteral("detail")] = ChooserPage::subtitle(record);
        break;
    }
    case K::offerCapture:
    case K::prep:
    case K::callEnded:
        // The assignment replaces the whole map, ids included, which is why captureID is written
        // again below.
        band = OfferForm::of(m, now, CallDetector::shared().activeBundleID())->toMap();
        band[QStringLiteral("view")] = QStringLiteral("OfferForm");
        band[QStringLiteral("captureID")] = m.captureID;
        break;
    case K::meeting:
        // A meeting mode made with of() holds no offer; a plain band then takes the form's place.
        if (m.meeting) {
            band = MeetingForm::of(*m.meeting, now).toMap();
            band[QStringLiteral("view")] = QStringLiteral("MeetingForm");
        } else {
            band[QStringLiteral("view")] = QStringLiteral("StandInBand");
            band[QStringLiteral("title")] = QStringLiteral("Meeting");
            band[QStringLiteral("detail")] = dotted({});
        }
        break;
    case K::ideas: {
        QVariantList ideas;
        // The view gets no captures, only hook and angle. makeIdea() finds the idea again by its
        // index in content_.ideas, so the order here must match.
        for (const DailyIdea &idea : m.ideas)
            ideas << QVariantMap{{QStringLiteral("hook"), idea.hook}, {QStringLiteral("angle"), idea.angle}};
        band[QStringLiteral("view")] = QStringLiteral("IdeasPillView");
        band[QStringLiteral("title")] = IdeasPage::title(int(m.ideas.size()));
        band[QStringLiteral("ideas")] = ideas;
        break;
    }
    default:
        break;
    }
}

// Works everything out afresh and announces only what changed.
void PillViewModel::refresh()
{
    // All new values are ready before a member changes, and the layout members are stored before
    // the first signal, so a slot never reads a half-updated layout. For idle content 34 high,
    // hovering turns the key from idle-false to idle-true and the width from 46 to 236, while the
    // radius stays 17; bandChanged, layoutChanged and sizeReported then follow in that order.
    const QString nextKey = key();
    const int nextWidth = width();
    const double nextRadius = radius();
    const bool nextResting = resting();
    const QVariantMap nextBand = makeBand();
    const bool keyChanged = nextKey != key_;
    const bool layout = keyChanged || nextWidth != width_ || nextRadius != radius_ || nextResting != resting_;
    key_ = nextKey;
    width_ = nextWidth;
    radius_ = nextRadius;
    resting_ = nextResting;
    if (keyChanged && copied_) {
        // The consent line's button reads "Copy line" again whenever it is shown anew.
        copied_ = false;
        emit copiedChanged();
    }
    // The band comes first: a view that sees the key change finds its values.
    if (nextBand != band_) {
        band_ = nextBand;
        emit bandChanged();
    }
    // Layout can change under a steady key: an answer that gains an action goes from a width of
    // 480 to 460.
    if (layout)
        emit layoutChanged();
    // Compared apart from the layout: a height going from 60 to 80 leaves key, width and radius
    // alone but still changes the size.
    const QSizeF size(width_, contentHeight_);
    if (size != reported_) {
        reported_ = size;
        emit sizeReported(size);
    }
}

// --- Buttons -------------------------------------------------------------------------

void PillViewModel::openHome()
{
    call(actions.openHome);
}

// Without a session there is no capture to toggle, so the press only closes the pill.
// acceptOffer() comes here too when a call has ended.
void PillViewModel::stop()
{
    if (session_)
        call(actions.toggleCapture);
    else
        call(actions.dismissPill);
}

void PillViewModel::copyConsentLine()
{
    if (auto *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(consentLine);
    }
    // copied_ stays true until refresh() sees a new key, so a second press copies again but sends
    // no second signal.
    if (!copied_) {
        copied_ = true;
        emit copiedChanged();
    }
}

void PillViewModel::openNotes()
{
    // The capture running at the moment of the tap.
    if (session_)
        call(actions.openNotes, captureID());
}

void PillViewModel::askAboutCapture()
{
    if (session_)
        call(actions.openAsk, captureID());
}

void PillViewModel::cancelRun(const QString &captureID, const QString &engineID)
{
    call(actions.cancelRun, captureID, engineID);
}

void PillViewModel::openResult(const QString &captureID, const QString &engineID)
{
    call(actions.openResult, captureID, engineID);
}

void PillViewModel::dismiss()
{
    call(actions.dismissPill);
}

void PillViewModel::closeAsk()
{
    call(actions.closeAsk);
}

// Passes the typed text on without storing it; setAsk() is what updates askDraft_ and sends
// askChanged.
void PillViewModel::setAskDraftFromView(const QString &text)
{
    call(actions.setAskDraft, text);
}

void PillViewModel::submitAsk()
{
    call(actions.submitAsk);
}

// Calls onAnswer at once if an answer is showing and again for each new one, so a follower that
// joins late still gets the present answer. Qt drops the connection when context is destroyed, so
// onAnswer may use what lives as long as context does.
void PillViewModel::watchAnswer(QObject *context, std::function<void(const AskAnswer &)> onAnswer)
{
    const auto follow = [this, onAnswer] {
        if (content_.kind == PillMode::Kind::answer)
            onAnswer(content_.answer);
    };
    connect(this, &PillViewModel::answerChanged, context, follow);
    follow();
}

void PillViewModel::commandDone(const AskAnswer &answer)
{
    call(actions.commandDone, answer);
}

void PillViewModel::commandStarted(const QString &app)
{
    call(actions.commandStarted, app);
}

void PillViewModel::showMessage(const QString &text, bool isError, double seconds)
{
    call(actions.showMessage, text, isError, seconds);
}

void PillViewModel::resignKey()
{
    call(actions.resignKey);
}

void PillViewModel::openSource(const SidebarItem &item)
{
    call(actions.openSource, item);
    call(actions.closeAsk);
}

void PillViewModel::makeContent(const AskAnswer &answer)
{
    call(actions.makeContent, answer);
}

void PillViewModel::openThread(const QString &thread)
{
    call(actions.openThread, thread);
}

// One button serves three offers, so the content at the moment of the press picks the action. A
// press that arrives after the content has moved on to another kind does nothing.
void PillViewModel::acceptOffer()
{
    switch (content_.kind) {
    case PillMode::Kind::offerCapture:
        call(actions.takeNotes);
        break;
    case PillMode::Kind::prep:
        call(actions.openPrep, content_.captureID);
        break;
    case PillMode::Kind::callEnded:
        stop();
        break;
    default:
        break;
    }
}

void PillViewModel::openBrief(const QString &captureID)
{
    call(actions.openPrep, captureID);
}

void PillViewModel::joinMeeting()
{
    // The offer is tested before it is read, since a meeting mode can hold none.
    if (content_.kind == PillMode::Kind::meeting && content_.meeting)
        call(actions.joinMeeting, *content_.meeting);
}

void PillViewModel::handOff(const QString &engineID, const QString &captureID)
{
    // The callback takes a whole engine, so the id is looked up among the hand-off engines; an id
    // not found there does nothing.
    for (const Engine &engine : library().handoffEngines()) {
        if (engine.id == engineID) {
            call(actions.handOff, engine, captureID);
            return;
        }
    }
}

void PillViewModel::keepInLibrary(const QString &captureID)
{
    // The same callback as in openResult(), but with no engine named.
    call(actions.openResult, captureID, std::nullopt);
}

void PillViewModel::openRun(const QString &runID)
{
    call(actions.openRun, runID);
}

void PillViewModel::openRunResult(const QString &runID)
{
    call(actions.openRunResult, runID);
}

void PillViewModel::makeIdea(int index)
{
    // The index comes from outside and the content may have changed since, so kind and range are
    // tested first: with three ideas, 0 to 2 pass, while -1 and 3 are ignored. The whole list goes
    // along with the chosen idea.
    if (content_.kind == PillMode::Kind::ideas && index >= 0 && index < content_.ideas.size())
        call(actions.makeIdea, content_.ideas.at(index), content_.ideas);
}

void PillViewModel::completePromise(const QString &promiseID)
{
    // The ids on show go along with the completed one; content_ itself is not changed here.
    if (content_.kind == PillMode::Kind::promises)
        call(actions.completePromise, promiseID, content_.promiseIDs);
}

void PillViewModel::completeLater(const QString &promiseID)
{
    if (content_.kind != PillMode::Kind::promises)
        return;
    // One calendar day from the press: snooze() counts from the memory's now.
    MemoryStore::shared().snooze(promiseID, 1);
    // Called after the snooze, so the callback runs with the promise already put off.
    call(actions.completeLater, promiseID, content_.promiseIDs);
}

void PillViewModel::openPromises()
{
    call(actions.openPromises);
}
