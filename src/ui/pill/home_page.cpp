/*
 * Holds the state behind the home page: the entries, the selection, the draft and the pointer's
 * last place. refresh() fetches entries through the hooks and take() stores them, fills the row
 * model and signals QML; keys, clicks and the footer then look an entry up and run its action.
 * What a hook does not supply falls back to a local value, the shared dictation objects or
 * nothing. A draft being asked hides the current entry, though the selection beneath it is kept.
 */
#include "ui/pill/home_page.h"
#include "ui/pill/dictation_band.h"

#include "dictation/bar_dictation.h"
#include "library/app_log.h"
#include "ui/ask/ask_dictation.h"
#include "ui/kit/newest_result.h"

namespace {

// Lets a hook that was left unset be called as a no-op; calling an empty std::function directly
// would throw.
template<typename F, typename... Args>
void call(const F &fn, Args &&...args)
{
    if (fn)
        fn(std::forward<Args>(args)...);
}

QString text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

} // namespace

HomePageModel::HomePageModel(QObject *parent)
    : QObject(parent)
{
}

// Dictation and voice asking are watched from the first time the page shows.
void HomePageModel::follow()
{
    // Connects once however often the page opens, since a second connection would double each
    // signal. With a voiceSource nothing is connected, and voiceRefreshed() has to announce
    // changes.
    if (following_ || voiceSource)
        return;
    following_ = true;
    const BarDictation *d = &BarDictation::shared();
    for (auto signal : {&BarDictation::phaseChanged, &BarDictation::shortcutsReadyChanged,
                        &BarDictation::accessibilityReadyChanged, &BarDictation::targetChanged})
        connect(d, signal, this, &HomePageModel::voiceChanged);
    connect(&AskDictation::shared(), &AskDictation::changed, this, &HomePageModel::voiceChanged);
}

HomeVoice HomePageModel::voice() const
{
    if (voiceSource)
        return voiceSource();
    HomeVoice v;
    const BarDictation &d = BarDictation::shared();
    v.dictationPhase = d.phaseValue();
    v.shortcutsReady = d.shortcutsReady();
    v.accessibilityReady = d.accessibilityReady();
    v.dictationTarget = DictationBand::targetName(d.target());
    // Without an AskDictation yet, listening and finishing keep their default of false.
    if (const AskDictation *ask = AskDictation::existing()) {
        v.listening = ask->isListening();
        v.finishing = ask->isFinishing();
    }
    return v;
}

// --- Entries and selection ---------------------------------------------------------------

void HomePageModel::open()
{
    follow();
    selected_.reset();
    // With no last place known, the first pointerAt() after opening only records where the pointer
    // is, so a pointer resting over the page selects nothing.
    pointer_.reset();
    // Set before refresh(), because without a prepare hook take() runs inside it and reads the
    // flag.
    logOpen_ = true;
    refresh();
    emit selectionChanged();
    emit draftChanged();
    emit voiceChanged();
}

void HomePageModel::refresh()
{
    // prepare() itself runs here and reads the sources; the work it returns builds the list, and
    // the old entries stay in place until take() gets the new ones.
    if (hooks.prepare) {
        takeNewest(this, generation_, hooks.prepare(), [this](QList<HomeEntry> entries) { take(std::move(entries)); });
        return;
    }
    take(hooks.entries ? hooks.entries() : QList<HomeEntry>{});
}

// Replaces the whole list, so pointers from find() or current() must not be kept across it. The
// selection is left as it is: an id missing from the new list simply makes the first entry with an
// action current.
void HomePageModel::take(QList<HomeEntry> entries)
{
    // Both come before the signals: rows() reads entries_, and nothingNeedsYou() answers false
    // until taken_ is set.
    entries_ = std::move(entries);
    taken_ = true;
    QList<KeyedRowsModel::Row> keyed;
    const QVariantList values = rows();
    keyed.reserve(values.size());
    for (const QVariant &row : values) {
        QVariantMap map = row.toMap();
        keyed.append({map.value(QStringLiteral("id")).toString(), std::move(map)});
    }
    rowModel_.setRows(KeyedRowsModel::uniqueKeys(std::move(keyed)));
    emit entriesChanged();
    emit selectionChanged();
    if (logOpen_) {
        logOpen_ = false;
        QStringList ids;
        for (const HomeEntry &e : entries_)
            ids << e.id;
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("pill"),
                      QStringLiteral("home: ") + ids.join(QStringLiteral(", ")));
    }
}

const HomeEntry *HomePageModel::find(const QString &id) const
{
    for (const HomeEntry &e : entries_) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

const HomeEntry *HomePageModel::current() const
{
    // No entry is current while a question is typed, so currentID is empty and the footer reads
    // "Ask".
    return asking() ? nullptr : HomeList::current(entries_, selected_);
}

QVariantList HomePageModel::rows() const
{
    QVariantList rows;
    for (int i = 0; i < entries_.size(); ++i) {
        const HomeEntry &e = entries_[i];
        QStringList extras;
        for (const HomeExtra &x : e.extras)
            extras << x.title;
        // startsSection() is true only for an entry that has a section, so *e.section is read only
        // when it holds a value.
        rows << QVariantMap{
            {QStringLiteral("id"), e.id},
            {QStringLiteral("heading"), HomeList::startsSection(entries_, i) ? *e.section : QString()},
            {QStringLiteral("tile"), e.tile.toMap()},
            {QStringLiteral("title"), e.title},
            {QStringLiteral("untitled"), e.untitled},
            {QStringLiteral("detail"), text(e.detail)},
            {QStringLiteral("trailing"), text(e.trailing)},
            {QStringLiteral("elapsedSince"), e.elapsedSince.value_or(QDateTime())},
            {QStringLiteral("hasElapsed"), e.elapsedSince.has_value()},
            {QStringLiteral("primary"), text(e.primary)},
            {QStringLiteral("hasAction"), e.hasAction()},
            {QStringLiteral("extras"), extras},
            {QStringLiteral("pinExtras"), e.pinExtras},
            {QStringLiteral("canDismiss"), bool(e.dismiss)},
        };
    }
    return rows;
}

QString HomePageModel::currentID() const
{
    const HomeEntry *e = current();
    return e ? e->id : QString();
}

QString HomePageModel::footerLabel() const
{
    if (asking())
        return QStringLiteral("Ask");
    const HomeEntry *e = current();
    // An entry without its own label shows "Open"; an empty label means that no entry has an
    // action.
    return e ? e->primary.value_or(QStringLiteral("Open")) : QString();
}

// --- The field ------------------------------------------------------------------------------

QString HomePageModel::draft() const
{
    return hooks.askDraft ? hooks.askDraft() : localDraft_;
}

void HomePageModel::setDraft(const QString &text)
{
    // Setting the same text again emits nothing, which keeps a field bound both ways from looping.
    if (draft() == text)
        return;
    if (hooks.setAskDraft)
        hooks.setAskDraft(text);
    else
        localDraft_ = text;
    emit draftChanged();
    // currentID and footerLabel depend on whether the draft is blank, so they are announced as
    // well.
    emit selectionChanged();
}

QString HomePageModel::placeholder() const
{
    return voice().listening ? QStringLiteral("Listening…") : QStringLiteral("What would you like to do?");
}

QString HomePageModel::banner() const
{
    const HomeVoice v = voice();
    // A desktop where the dictation key cannot be watched (Wayland, no
    // XInput) is not fixed from Settings: no banner offers it; Settings'
    // dictation section says what is missing.
    return v.dictationPhase != 0 ? QStringLiteral("dictating") : QString();
}

QString HomePageModel::bannerText() const
{
    const QString kind = banner();
    if (kind == QLatin1String("dictating")) {
        const QString target = voice().dictationTarget;
        return QStringLiteral("Dictating to ") + (target.isEmpty() ? QStringLiteral("current app") : target);
    }
    return {};
}

// --- Keys -----------------------------------------------------------------------------------

void HomePageModel::move(int step)
{
    // The arrows move the selection also while asking; it shows once the field is clear.
    if (const auto next = HomeList::move(step, entries_, selected_); next && next != selected_) {
        selected_ = next;
        emit selectionChanged();
    }
}

void HomePageModel::submit()
{
    if (!draft().trimmed().isEmpty()) {
        call(hooks.submitAsk);
        return;
    }
    // HomeList::current() is used directly because the draft is known to be blank here; the entry
    // it gives always has an action.
    if (const HomeEntry *e = HomeList::current(entries_, selected_)) {
        const auto action = e->action;  // the action may rebuild the entries
        action();
    }
}

void HomePageModel::escape()
{
    // Tests for empty, not blank: a draft of two spaces is cleared by the first Escape, and the
    // second dismisses the pill.
    if (!draft().isEmpty())
        setDraft(QString());
    else
        call(hooks.dismissPill);
}

void HomePageModel::otherKey()
{
    const HomeVoice v = voice();
    if (!v.listening && !v.finishing)
        return;
    // The hook wins; the shared AskDictation is used only without a voiceSource, so a test with
    // its own state never touches the real one. The other voice and dictation buttons follow the
    // same order.
    if (hooks.stopVoice)
        hooks.stopVoice();
    else if (!voiceSource)
        AskDictation::shared().stop();
}

// --- Pointer and buttons --------------------------------------------------------------------

void HomePageModel::hover(const QString &id)
{
    const HomeEntry *e = find(id);
    // An entry without an action cannot be selected; passing over it leaves the earlier selection
    // standing.
    if (!e || !e->hasAction() || selected_ == id)
        return;
    selected_ = id;
    emit selectionChanged();
}

void HomePageModel::pointerAt(const QString &id, double x, double y)
{
    const QPointF at(x, y);
    // The first call, say at (10, 20), only records the place. Another row sliding under (10, 20)
    // changes nothing, while a move to (11, 20) selects the row there.
    const bool moved = pointer_ && *pointer_ != at;
    pointer_ = at;
    if (moved)
        hover(id);
}

void HomePageModel::activate(const QString &id)
{
    if (const HomeEntry *e = find(id); e && e->action) {
        // Copied first, as in submit(): if the action leads to take(), the entry `e` points to is
        // destroyed while its action still runs.
        const auto action = e->action;
        action();
    }
}

void HomePageModel::runExtra(const QString &id, int index)
{
    const HomeEntry *e = find(id);
    if (!e || index < 0 || index >= e->extras.size())
        return;
    // The index refers to the titles in the row's `extras`, which rows() lists in the same order.
    // An extra may have no action, hence call().
    const auto action = e->extras[index].action;
    call(action);
}

void HomePageModel::dismiss(const QString &id)
{
    if (const HomeEntry *e = find(id); e && e->dismiss) {
        const auto action = e->dismiss;
        action();
    }
}

// Does what footerLabel() announces, as both choose by asking() and then current().
void HomePageModel::runFooter()
{
    if (asking()) {
        call(hooks.submitAsk);
        return;
    }
    if (const HomeEntry *e = current()) {
        const auto action = e->action;
        action();
    }
}

void HomePageModel::voiceButton()
{
    if (hooks.toggleVoice)
        hooks.toggleVoice();
    else if (!voiceSource)
        AskDictation::shared().toggle();
}

void HomePageModel::screenshot()
{
    call(hooks.captureScreenshot);
}

void HomePageModel::openLibrary()
{
    call(hooks.openLibrary);
}

void HomePageModel::openSettings()
{
    call(hooks.showSettings);
}

void HomePageModel::stopDictation()
{
    if (hooks.finishDictation)
        hooks.finishDictation();
    else if (!voiceSource)
        BarDictation::shared().finish();
}

void HomePageModel::cancelDictation()
{
    if (hooks.cancelDictation)
        hooks.cancelDictation();
    else if (!voiceSource)
        BarDictation::shared().cancel();
}
