/*
 * Feeds the hand-off page of one capture. reload() reads the texts the engines wrote into
 * outputs_, and HandoffRuns supplies the state of runs; what the page shows is mostly derived on
 * each read from these two, the selected engine and the selected section. Actions change the
 * selection, emit changed() and pass a run to HandoffRuns, whose signals come back through
 * stateChanged() or, for a new revision, through reload(). The record and the runs are set first,
 * then appear() connects and loads.
 */
#include "ui/handoffs/handoff_page_model.h"

#include "library/background_writer.h"

#include "library/context_library.h"
#include "ui/kit/file_reveal.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
// Used by models that have no runs of their own. A QPointer, so it reads as null once the runs
// object is gone.
QPointer<HandoffRuns> &defaultRuns()
{
    static QPointer<HandoffRuns> runs;
    return runs;
}
} // namespace

void HandoffPageModel::setDefaultRuns(HandoffRuns *runs)
{
    defaultRuns() = runs;
}

HandoffPageModel::HandoffPageModel(QObject *parent)
    : QObject(parent)
{
}

// Its slide exports go on after it; their reports to it are dropped.
HandoffPageModel::~HandoffPageModel() = default;

void HandoffPageModel::setRuns(HandoffRuns *runs)
{
    // After appear() the connections must move along: the old runs are cut first, while runs()
    // still returns them. Before it only the pointer is stored, as appear() connects.
    if (appeared_) {
        if (HandoffRuns *old = this->runs())
            disconnect(old, nullptr, this, nullptr);
        runs_ = runs;
        connectRuns();
        stateChanged();
        return;
    }
    runs_ = runs;
}

void HandoffPageModel::connectRuns()
{
    HandoffRuns *followed = runs();
    if (!followed)
        return;
    // A change of runs only needs the derived state again, while a new revision means that the
    // outputs have to be read again.
    connect(followed, &HandoffRuns::runsChanged, this, &HandoffPageModel::stateChanged);
    connect(followed, &HandoffRuns::revisionChanged, this, &HandoffPageModel::reload);
}

void HandoffPageModel::setLibrary(ContextLibrary *library)
{
    library_ = library;
}

HandoffRuns *HandoffPageModel::runs() const
{
    // Passing null to setRuns() therefore means the default runs, not none.
    return runs_ ? runs_.data() : defaultRuns().data();
}

ContextLibrary &HandoffPageModel::library() const
{
    return library_ ? *library_ : ContextLibrary::shared();
}

void HandoffPageModel::setRecord(const CaptureRecord &record)
{
    // Takes the record as given, without a lookup in the library. Outputs are read in reload(),
    // which appear() calls.
    record_ = record;
    captureID_ = record.id();
    library().showCaptures(this, {captureID_});
    emit changed();
}

QString HandoffPageModel::captureID() const
{
    return captureID_;
}

void HandoffPageModel::setCaptureID(const QString &id)
{
    // The same id goes through while no record was found for it, so setting it again repeats the
    // lookup.
    if (id == captureID_ && record_)
        return;
    captureID_ = id;
    record_ = library().record(id);
    // Its hand-offs are watched while it shows them: a file another program
    // writes there raises the runs' revision (see HandoffRuns).
    library().showCaptures(this, id.isEmpty() ? QStringList() : QStringList{id});
    emit changed();
}

void HandoffPageModel::setScrolls(bool scrolls)
{
    scrolls_ = scrolls;
    emit changed();
}

void HandoffPageModel::setInitialEngine(const QString &id)
{
    initialEngine_ = id;
    emit changed();
}

// --- Derived state -----------------------------------------------------------

QString HandoffPageModel::runKey(const QString &engineID) const
{
    return captureID_ + QLatin1Char('/') + engineID;
}

// Empty means no run is known. A failed run still has a state, so callers check `failed` before
// they treat it as running.
std::optional<EngineRunState> HandoffPageModel::runState(const QString &engineID) const
{
    const HandoffRuns *followed = runs();
    if (!followed)
        return std::nullopt;
    const auto it = followed->runs().constFind(runKey(engineID));
    if (it == followed->runs().constEnd())
        return std::nullopt;
    return *it;
}

QList<Engine> HandoffPageModel::listedEngines() const
{
    // The result depends on outputs_, so an engine can join the list after a reload(). handOff()
    // and runningIDs() go through this list too, so an engine left out here can't be started from
    // the page, nor does its run bring it to the front.
    QList<Engine> listed = library().engines(EngineScope::meeting);
    // Engines meant for the live note page show up here only once they wrote something.
    listed.removeIf([this](const Engine &engine) {
        return engine.suggest.contains(QStringLiteral("live")) && !outputs_.contains(engine.id);
    });
    return listed;
}

QStringList HandoffPageModel::runningIDs() const
{
    QStringList ids;
    for (const Engine &engine : listedEngines()) {
        const auto state = runState(engine.id);
        if (state && !state->failed)
            ids << engine.id;
    }
    return ids;
}

std::optional<Engine> HandoffPageModel::currentEngine() const
{
    const QList<Engine> listed = listedEngines();
    if (selectedEngine_) {
        for (const Engine &engine : listed) {
            if (engine.id == *selectedEngine_)
                return engine;
        }
    }
    for (const Engine &engine : listed) {
        const auto state = runState(engine.id);
        if (state && !state->failed)
            return engine;
    }
    for (const Engine &engine : listed) {
        if (outputs_.contains(engine.id))
            return engine;
    }
    return std::nullopt;
}

HandoffPageModel::ChipState HandoffPageModel::chipState(const Engine &engine) const
{
    // An output outranks a run, so an engine run again keeps its done chip. A failed run without
    // output counts as not run.
    if (outputs_.contains(engine.id))
        return ChipState::done;
    const auto state = runState(engine.id);
    if (state && !state->failed)
        return ChipState::running;
    return ChipState::notRun;
}

QList<MarkdownSection> HandoffPageModel::sections() const
{
    const auto engine = currentEngine();
    if (!engine || !outputs_.contains(engine->id))
        return {};
    return MarkdownSection::split(outputs_.value(engine->id));
}

int HandoffPageModel::shownSection() const
{
    const qsizetype count = sections().size();
    // Limited on reading, not on storing: index 4 with three sections shows 2, and 4 again should
    // the text grow to five. Without the zero check an empty list would give -1.
    return count == 0 ? 0 : int(std::min<qsizetype>(selectedSection_, count - 1));
}

std::optional<MarkdownSection> HandoffPageModel::shownSectionValue() const
{
    const QList<MarkdownSection> list = sections();
    if (list.isEmpty())
        return std::nullopt;
    return list.at(std::min<qsizetype>(selectedSection_, list.size() - 1));
}

std::optional<SlideSet> HandoffPageModel::shownSlideSetValue() const
{
    const auto engine = currentEngine();
    const auto section = shownSectionValue();
    // Slide sets belong to the engine "content" alone; another engine's section of the same title
    // gets none.
    if (!engine || !section || engine->id != QStringLiteral("content"))
        return std::nullopt;
    return SlideSets::matching(section->title);
}

QStringList HandoffPageModel::shownSlideFiles() const
{
    const auto set = shownSlideSetValue();
    return set ? slideFiles_.value(*set) : QStringList();
}

HandoffPageModel::BodyKind HandoffPageModel::bodyKind() const
{
    const auto engine = currentEngine();
    if (!engine)
        return BodyKind::none;
    // Existing output goes before the run state, so a new run or its failure leaves the old text
    // on the page.
    if (!outputs_.contains(engine->id)) {
        const auto state = runState(engine->id);
        if (!state)
            return BodyKind::notRun;
        return state->failed ? BodyKind::failed : BodyKind::running;
    }
    const auto section = shownSectionValue();
    // Exported slide files win over slides drawn from the text; while there are none, the same
    // section falls through to the grid or the markdown.
    if (shownSlideSetValue() && !shownSlideFiles().isEmpty())
        return BodyKind::slideStrip;
    if (section && section->slideCount() >= 1)
        return BodyKind::slideGrid;
    return BodyKind::markdown;
}

QString HandoffPageModel::bodyKindName() const
{
    switch (bodyKind()) {
    case BodyKind::slideStrip: return QStringLiteral("strip");
    case BodyKind::slideGrid: return QStringLiteral("grid");
    case BodyKind::markdown: return QStringLiteral("markdown");
    case BodyKind::running: return QStringLiteral("running");
    case BodyKind::failed: return QStringLiteral("failed");
    case BodyKind::notRun: return QStringLiteral("notRun");
    case BodyKind::none: break;
    }
    return QStringLiteral("none");
}

QString HandoffPageModel::currentEngineID() const
{
    const auto engine = currentEngine();
    return engine ? engine->id : QString();
}

QString HandoffPageModel::currentFile() const
{
    return record_ && currentHasOutput()
               ? record_->folder + QStringLiteral("/handoffs/") + currentEngineID() + QStringLiteral(".md")
               : QString();
}

bool HandoffPageModel::currentHasOutput() const
{
    const auto engine = currentEngine();
    return engine && outputs_.contains(engine->id);
}

QVariantList HandoffPageModel::chips() const
{
    QVariantList list;
    const QString current = currentEngineID();
    for (const Engine &engine : listedEngines()) {
        const ChipState state = chipState(engine);
        list << QVariantMap{
            {QStringLiteral("id"), engine.id},
            {QStringLiteral("name"), engine.name},
            {QStringLiteral("icon"), engine.icon},
            {QStringLiteral("state"), state == ChipState::done      ? QStringLiteral("done")
                                      : state == ChipState::running ? QStringLiteral("running")
                                                                    : QStringLiteral("notRun")},
            {QStringLiteral("selected"), engine.id == current},
            {QStringLiteral("tooltip"),
             state == ChipState::notRun ? QStringLiteral("Run ") + engine.name : engine.name},
        };
    }
    return list;
}

QVariantList HandoffPageModel::engineEntries() const
{
    QVariantList list;
    for (const Engine &engine : listedEngines()) {
        list << QVariantMap{
            {QStringLiteral("id"), engine.id},
            {QStringLiteral("name"), engine.name},
            {QStringLiteral("icon"), engine.icon},
            {QStringLiteral("description"), engine.description},
        };
    }
    return list;
}

QStringList HandoffPageModel::warnings() const
{
    return library().engineWarnings();
}

QString HandoffPageModel::emptyTitle() const
{
    return QStringLiteral("Hand this ") + CaptureKinds::noun(record_ ? record_->meta.kind : CaptureKind::meeting)
           + QStringLiteral(" off");
}

QString HandoffPageModel::emptyText() const
{
    return QStringLiteral("Pick an engine. Claude Code runs it with your own account.");
}

QStringList HandoffPageModel::sectionLabels() const
{
    QStringList labels;
    for (const MarkdownSection &section : sections())
        labels << section.label();
    return labels;
}

bool HandoffPageModel::showsTabs() const
{
    return sections().size() >= 2;
}

QString HandoffPageModel::sectionBody() const
{
    const auto section = shownSectionValue();
    return section ? section->body : QString();
}

QString HandoffPageModel::sectionTitle() const
{
    const auto section = shownSectionValue();
    return section ? section->title : QString();
}

QString HandoffPageModel::slideSetName() const
{
    const auto set = shownSlideSetValue();
    return set ? SlideSets::raw(*set) : QString();
}

QVariantList HandoffPageModel::gridSlides() const
{
    // Empty in the other body kinds, so slides are not parsed behind a strip or plain text.
    if (bodyKind() != BodyKind::slideGrid)
        return {};
    const QList<Slide> slides = Slides::parse(sectionBody());
    QVariantList list;
    for (qsizetype i = 0; i < slides.size(); ++i) {
        list << QVariantMap{
            {QStringLiteral("counter"), QStringLiteral("%1/%2").arg(i + 1).arg(slides.size())},
            {QStringLiteral("headline"), slides[i].headline},
            {QStringLiteral("support"), slides[i].support},
            {QStringLiteral("first"), i == 0},
        };
    }
    return list;
}

QString HandoffPageModel::runningText() const
{
    return QStringLiteral("Claude is working on it. This takes about 20 seconds.");
}

QString HandoffPageModel::failureMessage() const
{
    const auto engine = currentEngine();
    if (!engine)
        return {};
    const auto state = runState(engine->id);
    // Looks at the run alone, so after a failed second run it has a message though bodyKind()
    // still shows the old output.
    return state && state->failed ? state->message : QString();
}

QString HandoffPageModel::runButtonTitle() const
{
    switch (bodyKind()) {
    case BodyKind::failed: return QStringLiteral("Try again");
    // Dereferenced without a check: bodyKind() gives notRun only after currentEngine() found an
    // engine, and nothing changes between the two calls.
    case BodyKind::notRun: return QStringLiteral("Run ") + currentEngine()->name;
    default: return {};
    }
}

QString HandoffPageModel::copyTitle() const
{
    return copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy");
}

QString HandoffPageModel::copySymbol() const
{
    return copied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
}

QString HandoffPageModel::folderLabel() const
{
    return QStringLiteral("Saved in this ") + CaptureKinds::noun(record_ ? record_->meta.kind : CaptureKind::meeting)
           + QStringLiteral("'s folder");
}

QString HandoffPageModel::menuTitle() const
{
    return QStringLiteral("Run another engine →");
}

// --- Actions -----------------------------------------------------------------

void HandoffPageModel::appear()
{
    // Connected once however often the page appears; a second connection would run each slot twice
    // per signal.
    if (!appeared_) {
        appeared_ = true;
        connectRuns();
        connect(&library(), &ContextLibrary::enginesChanged, this, &HandoffPageModel::stateChanged);
        connect(&library(), &ContextLibrary::engineWarningsChanged, this, &HandoffPageModel::changed);
    }
    // The initial engine never replaces a selection already made.
    if (!selectedEngine_ && !initialEngine_.isEmpty())
        selectedEngine_ = initialEngine_;
    // The watch on running engines acts on changes only, not on what is
    // running when the page comes on screen.
    watching_ = false;
    reload();
    // Taken after reload(), because listedEngines(), and with it runningIDs(), depends on the
    // outputs.
    lastRunning_ = runningIDs();
    watching_ = true;
}

void HandoffPageModel::reload()
{
    outputs_.clear();
    slideFiles_.clear();
    if (record_) {
        outputs_ = library().handoffs(*record_);
        const auto content = outputs_.constFind(QStringLiteral("content"));
        // Made again on the library's writer when the look changed; the
        // page shows them once they are there.
        if (content != outputs_.constEnd() && !exporting_ && Slides::needsExport(*record_)) {
            // Raised before the export starts, so a reload() meanwhile doesn't start a second one.
            // The callback lowers it before its own reload(), which looks at the files again.
            exporting_ = true;
            Slides::exportInBackground(*content, *record_, true, this, [this] {
                exporting_ = false;
                reload();
            });
        }
        // Filled even while an export runs, so files already there can show meanwhile.
        for (SlideSet set : SlideSets::all())
            slideFiles_.insert(set, Slides::files(*record_, set));
    }
    stateChanged();
}

void HandoffPageModel::stateChanged()
{
    if (watching_) {
        const QStringList running = runningIDs();
        for (const QString &id : running) {
            if (!lastRunning_.contains(id)) {
                select(id);  // a run started anywhere brings its engine to the front
                break;
            }
        }
        lastRunning_ = running;
    }
    emit changed();
}

void HandoffPageModel::select(const std::optional<QString> &engineID)
{
    // The "Copied" mark belongs to one engine's text. No signal goes out here; the callers emit
    // changed() afterwards.
    if (engineID != selectedEngine_)
        copied_ = false;
    selectedEngine_ = engineID;
}

void HandoffPageModel::handOff(const QString &engineID)
{
    HandoffRuns *followed = runs();
    if (!followed)
        return;
    // Resolves the id against the listed engines; an id not among them starts nothing.
    for (const Engine &engine : listedEngines()) {
        if (engine.id == engineID) {
            followed->handOff(engine, captureID_);
            return;
        }
    }
}

void HandoffPageModel::tapChip(const QString &engineID)
{
    select(engineID);
    selectedSection_ = 0;
    const auto state = runState(engineID);
    const bool running = state && !state->failed;
    emit changed();
    // A tap on a finished or running engine only shows it; one that has not run, or failed without
    // output, is started.
    if (!outputs_.contains(engineID) && !running)
        handOff(engineID);
}

void HandoffPageModel::tapCard(const QString &engineID)
{
    select(engineID);
    emit changed();
    handOff(engineID);
}

void HandoffPageModel::chooseSection(int index)
{
    // Only the lower bound is kept here; shownSection() sees to the upper one.
    selectedSection_ = std::max(0, index);
    emit changed();
}

void HandoffPageModel::runAnother(const QString &engineID)
{
    select(engineID);
    selectedSection_ = 0;
    emit changed();
    // Runs even if there is an output, where tapChip() would only show it.
    handOff(engineID);
}

void HandoffPageModel::runCurrent()
{
    if (const auto engine = currentEngine())
        handOff(engine->id);
}

void HandoffPageModel::copy()
{
    const auto engine = currentEngine();
    if (!engine || !outputs_.contains(engine->id))
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        // The whole output is copied, not just the section on show.
        clipboard->setText(outputs_.value(engine->id));
    }
    copied_ = true;
    emit changed();
}

void HandoffPageModel::revealFolder()
{
    if (record_)
        FileReveal::showItems({record_->folder + QStringLiteral("/handoffs")});
}
