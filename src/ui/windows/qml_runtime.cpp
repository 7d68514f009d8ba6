/*
 * Builds one shared QML engine on first use and compiles views on its loader thread ahead of the
 * moment they are shown. Asking for the engine first loads the resources and registers the C++
 * types, so a view can import Pelko 1.0 as soon as it compiles. Views asked for early are kept in
 * one table keyed by URL, whose components belong to the engine and stay in the table. Code that
 * needs several views passes a callback that runs once none of them is loading, while
 * finishCompiling() blocks instead. The table and the flags take no lock, so calls belong on the
 * engine's thread.
 */
#include "ui/windows/qml_runtime.h"

#include "ui/kit/keyed_rows_model.h"

#include "ui/actions/action_bar_model.h"
#include "ui/actions/action_sheets.h"
#include "ui/actions/ask_review_card.h"
#include "ui/actions/run_views.h"
#include "ui/ask/answer_text.h"
#include "ui/ask/ask_dock.h"
#include "ui/ask/ask_views.h"
#include "ui/ask/turn_actions.h"
#include "ui/engines/engine_flow.h"
#include "ui/engines/engine_editor.h"
#include "ui/engines/engine_pickers.h"
#include "ui/engines/engines_page.h"
#include "ui/engines/provider_choice.h"
#include "ui/handoffs/handoff_page_model.h"
#include "ui/kit/markdown_text.h"
#include "ui/handoffs/slide_views.h"
#include "ui/capture/capture_detail_model.h"
#include "ui/capture/notes_column_model.h"
#include "ui/capture/capture_rows.h"
#include "ui/core/library_state.h"
#include "ui/library_window/library_sidebar_model.h"
#include "ui/library_window/library_view_model.h"
#include "ui/capture/playback.h"
#include "ui/capture/player_bar_model.h"
#include "ui/capture/transcript_model.h"
#include "ui/windows/text_action_rows.h"
#include "ui/kit/masked_image_provider.h"
#include "ui/notes/enhanced_text.h"
#include "ui/notes/note_document_model.h"
#include "ui/notes/meeting_notes_state.h"
#include "ui/notes/note_audio_model.h"
#include "ui/notes/note_draft.h"
#include "ui/capture/prep_detail_model.h"
#include "ui/notes/capture_note_model.h"
#include "ui/notes/note_pane_model.h"
#include "ui/pages/company_pages.h"
#include "ui/pages/ideas_page.h"
#include "ui/pages/memory_pages.h"
#include "ui/pages/person_page.h"
#include "ui/pages/project_page.h"
#include "ui/pages/promises_view.h"
#include "ui/pill/action_run_row.h"
#include "ui/pill/answer_page.h"
#include "ui/pill/ask_band.h"
#include "ui/kit/app_icons.h"
#include "ui/pill/chooser_page.h"
#include "ui/pill/dictation_band.h"
#include "ui/pill/home_page.h"
#include "ui/kit/pill_font.h"
#include "ui/pill/pill_view_model.h"
#include "ui/pill/promises_page.h"
#include "ui/pill/pill_review_model.h"
#include "ui/settings/onboarding_model.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/microphone_picker_model.h"
#include "ui/settings/setup_checks.h"
#include "ui/settings/voice_step_model.h"
#include "ui/kit/shared_views.h"
#include "ui/kit/symbol_image_provider.h"
#include "ui/kit/items_in_order.h"
#include "ui/kit/more_rows.h"
#include "ui/kit/next_turn.h"
#include "ui/kit/press_watch.h"
#include "ui/kit/struck_ranges.h"
#include "ui/kit/text_commits.h"
#include "ui/kit/type_ahead.h"
#include "ui/kit/theme.h"
#include "ui/pagekit/page_actions.h"
#include "ui/pagekit/page_kit.h"
#include "ui/pagekit/promise_row.h"
#include "ui/pagekit/home_kit.h"
#include "ui/today/search_page.h"
#include "ui/today/calendar_card_model.h"
#include "ui/today/today_model.h"

#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>

// Stands at global scope because Q_INIT_RESOURCE declares an external function and cannot be used
// inside a namespace. The call keeps the resources reachable when they are linked from a static
// library, where nothing else would pull them in.
static void initQmlResources()
{
    Q_INIT_RESOURCE(qml);
}

namespace QmlRuntime {

// Makes the C++ classes known to QML under the module name and version that views import.
// Singletons are registered as existing objects, so each shared() runs here, before the engine is
// constructed; those objects must live on the engine's thread and outlive its use of them. A view
// that names a type missing from this list fails to compile.
void registerTypes()
{
    static bool done = false;
    if (done)
        return;
    // Set before the registrations start, so a call that comes back in while some shared() object
    // is being built returns at once instead of registering everything twice.
    done = true;
    qmlRegisterSingletonInstance("Pelko", 1, 0, "Theme", &Theme::shared());
    qmlRegisterSingletonInstance("Pelko", 1, 0, "SharedViews", &SharedViews::shared());
    qmlRegisterSingletonInstance("Pelko", 1, 0, "TextCommits", &TextCommits::shared());
    qmlRegisterSingletonInstance("Pelko", 1, 0, "TypeAhead", &TypeAhead::shared());
    qmlRegisterSingletonInstance("Pelko", 1, 0, "StruckRanges", &StruckRanges::shared());
    qmlRegisterSingletonInstance("Pelko", 1, 0, "SetupChecks", &SetupChecks::shared());
    qmlRegisterType<PressWatch>("Pelko", 1, 0, "PressWatch");
    qmlRegisterType<NextTurn>("Pelko", 1, 0, "NextTurn");
    qmlRegisterType<ItemsInOrder>("Pelko", 1, 0, "ItemsInOrder");
    qmlRegisterType<MoreRows>("Pelko", 1, 0, "MoreRows");
    qmlRegisterType<OnboardingModel>("Pelko", 1, 0, "OnboardingModel");
    qmlRegisterType<VoiceStepModel>("Pelko", 1, 0, "VoiceStepModel");
    qmlRegisterType<SettingsForm>("Pelko", 1, 0, "SettingsForm");
    qmlRegisterType<MarkdownTextModel>("Pelko", 1, 0, "MarkdownTextModel");
    qmlRegisterType<HandoffPageModel>("Pelko", 1, 0, "HandoffPageModel");
    qmlRegisterType<NotePaneModel>("Pelko", 1, 0, "NotePaneModel");
    qmlRegisterType<CaptureNoteModel>("Pelko", 1, 0, "CaptureNoteModel");
    qmlRegisterType<NoteDocumentModel>("Pelko", 1, 0, "NoteDocumentModel");
    qmlRegisterType<EnhancedTextModel>("Pelko", 1, 0, "EnhancedTextModel");
    // Uncreatable types can be named in QML, for a property's type or an enum, but not
    // instantiated there. The text is the error a view gets when it tries.
    qmlRegisterUncreatableType<NoteDraft>("Pelko", 1, 0, "NoteDraft", QStringLiteral("NoteDraft.of a capture"));
    qmlRegisterUncreatableType<MeetingNotesState>("Pelko", 1, 0, "MeetingNotesState", QStringLiteral("the window's"));
    qmlRegisterType<SlideStripModel>("Pelko", 1, 0, "SlideStripModel");
    qmlRegisterType<ProfilePhotoModel>("Pelko", 1, 0, "ProfilePhotoModel");
    qmlRegisterSingletonInstance("Pelko", 1, 0, "PillFont", &PillFont::shared());
    qmlRegisterSingletonInstance("Pelko", 1, 0, "AppIcons", &AppIconsQml::shared());
    qmlRegisterType<ActionBarModel>("Pelko", 1, 0, "ActionBarModel");
    qmlRegisterType<ActionRunStatusModel>("Pelko", 1, 0, "ActionRunStatusModel");
    qmlRegisterType<ActionRunDetailModel>("Pelko", 1, 0, "ActionRunDetailModel");
    qmlRegisterType<AskReviewCardModel>("Pelko", 1, 0, "AskReviewCardModel");
    qmlRegisterSingletonInstance("Pelko", 1, 0, "RunDetailHost", &RunDetailHost::shared());
    // One message for the three sheet models below: QML receives them ready made and may only
    // refer to them.
    const QString fromBar = QStringLiteral("a sheet's model comes from the bar or card that opens it");
    qmlRegisterUncreatableType<RemindersSheetModel>("Pelko", 1, 0, "RemindersSheetModel", fromBar);
    qmlRegisterUncreatableType<CalendarSheetModel>("Pelko", 1, 0, "CalendarSheetModel", fromBar);
    qmlRegisterUncreatableType<ConnectorSheetModel>("Pelko", 1, 0, "ConnectorSheetModel", fromBar);
    // The QML name differs from the class name here, and again for SidebarProjects further down.
    // Views depend on the quoted name, so renaming the class leaves them alone while changing the
    // string breaks them.
    qmlRegisterType<EngineFlowItem>("Pelko", 1, 0, "EngineFlow");
    qmlRegisterSingletonInstance("Pelko", 1, 0, "EnginePickers", &EnginePickers::shared());
    qmlRegisterType<AskBoxEngines>("Pelko", 1, 0, "AskBoxEngines");
    qmlRegisterType<EnginesPage>("Pelko", 1, 0, "EnginesPage");
    qmlRegisterUncreatableType<EngineEditor>("Pelko", 1, 0, "EngineEditor", QStringLiteral("made by the Engines page"));
    qmlRegisterType<ProviderChoice>("Pelko", 1, 0, "ProviderChoice");
    qmlRegisterSingletonInstance("Pelko", 1, 0, "AskViews", &AskViews::shared());
    qmlRegisterType<AnswerTextModel>("Pelko", 1, 0, "AnswerTextModel");
    qmlRegisterType<ChatTurnsModel>("Pelko", 1, 0, "ChatTurnsModel");
    qmlRegisterType<ChatModel>("Pelko", 1, 0, "ChatModel");
    qmlRegisterType<AskPageModel>("Pelko", 1, 0, "AskPageModel");
    qmlRegisterType<TurnActionsModel>("Pelko", 1, 0, "TurnActionsModel");
    qmlRegisterType<AskDockModel>("Pelko", 1, 0, "AskDockModel");
    qmlRegisterSingletonInstance("Pelko", 1, 0, "LibraryState", &LibraryState::shared());
    qmlRegisterSingletonInstance("Pelko", 1, 0, "LibraryViewModel", &LibraryViewModel::shared());
    qmlRegisterSingletonInstance("Pelko", 1, 0, "LibrarySidebarModel", &LibrarySidebarModel::shared());
    qmlRegisterSingletonInstance("Pelko", 1, 0, "Playback", &Playback::shared());
    qmlRegisterType<CaptureDetailModel>("Pelko", 1, 0, "CaptureDetailModel");
    qmlRegisterType<NotesColumnModel>("Pelko", 1, 0, "NotesColumnModel");
    qmlRegisterType<PlayerBarModel>("Pelko", 1, 0, "PlayerBarModel");
    qmlRegisterType<TranscriptModel>("Pelko", 1, 0, "TranscriptModel");
    qmlRegisterUncreatableType<TranscriptLines>("Pelko", 1, 0, "TranscriptLines",
                                                QStringLiteral("made by TranscriptModel"));
    qmlRegisterType<NoteAudioModel>("Pelko", 1, 0, "NoteAudioModel");
    qmlRegisterType<PrepDetailModel>("Pelko", 1, 0, "PrepDetailModel");
    qmlRegisterType<CaptureRowActions>("Pelko", 1, 0, "CaptureRowActions");
    qmlRegisterUncreatableType<PillViewModel>("Pelko", 1, 0, "PillViewModel",
                                              QStringLiteral("the pill's model comes from its controller"));
    qmlRegisterUncreatableType<DictationBandModel>("Pelko", 1, 0, "DictationBandModel",
                                                   QStringLiteral("the pill's model holds it"));
    qmlRegisterType<ChooserModel>("Pelko", 1, 0, "ChooserModel");
    qmlRegisterType<ActionRunRowModel>("Pelko", 1, 0, "ActionRunRowModel");
    qmlRegisterType<PromisesPageModel>("Pelko", 1, 0, "PromisesPageModel");
    qmlRegisterType<TextActionRows>("Pelko", 1, 0, "TextActionRows");
    qmlRegisterType<MicrophonePickerModel>("Pelko", 1, 0, "MicrophonePickerModel");
    qmlRegisterType<AskBandModel>("Pelko", 1, 0, "AskBandModel");
    qmlRegisterType<PillAnswerModel>("Pelko", 1, 0, "PillAnswerModel");
    qmlRegisterType<PillReviewModel>("Pelko", 1, 0, "PillReviewModel");
    qmlRegisterUncreatableType<HomePageModel>("Pelko", 1, 0, "HomePageModel",
                                              QStringLiteral("the pill's model holds it"));
    qmlRegisterSingletonInstance("Pelko", 1, 0, "HomeKit", &HomeKitQml::shared());
    qmlRegisterSingletonInstance("Pelko", 1, 0, "PageKit", &PageKitQml::shared());
    qmlRegisterSingletonInstance("Pelko", 1, 0, "PageActions", &PageActions::shared());
    qmlRegisterType<PromiseRowModel>("Pelko", 1, 0, "PromiseRowModel");
    qmlRegisterType<SearchPageModel>("Pelko", 1, 0, "SearchPageModel");
    qmlRegisterType<CalendarCardModel>("Pelko", 1, 0, "CalendarCardModel");
    qmlRegisterType<CalendarDotBackdrop>("Pelko", 1, 0, "CalendarDotBackdrop");
    qmlRegisterType<TodayModel>("Pelko", 1, 0, "TodayModel");
    qmlRegisterSingletonInstance("Pelko", 1, 0, "MemoryPages", &MemoryPages::shared());
    qmlRegisterType<PersonPageModel>("Pelko", 1, 0, "PersonPageModel");
    qmlRegisterType<CompanyPageModel>("Pelko", 1, 0, "CompanyPageModel");
    qmlRegisterType<PeopleIndexModel>("Pelko", 1, 0, "PeopleIndexModel");
    qmlRegisterType<SidebarProjectsModel>("Pelko", 1, 0, "SidebarProjects");
    qmlRegisterType<CompaniesIndexModel>("Pelko", 1, 0, "CompaniesIndexModel");
    qmlRegisterType<ProjectPageModel>("Pelko", 1, 0, "ProjectPageModel");
    qmlRegisterType<PromisesViewModel>("Pelko", 1, 0, "PromisesViewModel");
    // Registered without a name: QML can use the properties of such an object when a C++ property
    // hands one over, but no view can create or name the type.
    qmlRegisterAnonymousType<KeyedRowsModel>("Pelko", 1);
    qmlRegisterType<IdeasPageModel>("Pelko", 1, 0, "IdeasPageModel");
}

namespace {
// Tells whether engine() has ever been called, which cannot be found out by calling engine(),
// since that would create it.
bool engineMade = false;
} // namespace

// The initialiser runs once, on the first call, and its order matters: resources and types come
// before the engine, and the image providers before any caller can load a view. Nothing reached
// from registerTypes() may call engine(), because the static is still being initialised then. The
// engine is held by a plain pointer and not deleted here, so it is not torn down among the other
// statics at exit.
QQmlEngine &engine()
{
    static QQmlEngine *instance = [] {
        engineMade = true;
        initQmlResources();
        registerTypes();
        auto *created = new QQmlEngine();
        created->addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider());
        created->addImageProvider(QStringLiteral("masked"), new MaskedImageProvider());
        created->addImageProvider(QStringLiteral("slidepreview"), new SlidePreviewProvider());
        created->addImageProvider(QStringLiteral("appicon"), new AppIconImageProvider());
        return created;
    }();
    return *instance;
}

// Blocks until the loader thread has finished the views queued so far. Views requested afterwards
// are not covered.
void finishCompiling()
{
    // Without an engine nothing can be compiling, and going on would build one merely to wait for
    // it.
    if (!engineMade)
        return;
    // A view given as text is compiled on the loader thread while the caller
    // waits, and the thread takes its work in the order it was given: once
    // this one is done, so is every view it was compiling before.
    QQmlComponent last(&engine());
    // The text needs only QtQml and is never instantiated; the component goes away on return. The
    // URL just gives the text a base address, as its content is passed in directly.
    last.setData(QByteArrayLiteral("import QtQml\nQtObject {}\n"), QUrl(QStringLiteral("qrc:/qml/AppEnding.qml")));
}

namespace {
// Holds the component of each view requested so far. A key means that compiling was requested, not
// that it finished or succeeded. As a function's static it is built on first use, so it does not
// depend on the initialisation order of other files.
QHash<QUrl, QQmlComponent *> &preparedViews()
{
    static QHash<QUrl, QQmlComponent *> prepared;
    return prepared;
}
} // namespace

// Returns without waiting for the compile. A repeated request does nothing, even after a failed
// compile: the failed component stays in the table and is not tried again. The first request also
// creates the engine if there is none yet.
void prepare(const QUrl &view)
{
    auto &prepared = preparedViews();
    if (prepared.contains(view))
        return;
    // The component keeps the compiled view in the engine's cache; it lives
    // as long as the engine.
    prepared.insert(view, new QQmlComponent(&engine(), view, QQmlComponent::Asynchronous, &engine()));
}

// True from the moment prepare() was called for the view, including while it is loading or after
// an error. Asking does not create the engine.
bool prepared(const QUrl &view)
{
    return preparedViews().contains(view);
}

// Never null, since prepare() puts the view in the table first, but the component may still be
// loading or hold errors, so check its status before creating from it. The engine owns it; callers
// must not delete it.
QQmlComponent *component(const QUrl &view)
{
    prepare(view);
    return preparedViews().value(view);
}

// Turns the bare names into resource URLs once, "VoiceStep" becoming qrc:/qml/VoiceStep.qml. The
// table compares whole URLs, so a view prepared from this list is found again only under exactly
// this spelling.
const QList<QUrl> &viewsLoadedLate()
{
    static const QList<QUrl> views = [] {
        QList<QUrl> urls;
        for (const char *name : {"RemindersSheet", "CalendarSheet", "ConnectorSheet", "EngineEditorView",
                                 "VoiceStep", "MeetingNotesView", "TextActionView"})
            urls << QUrl(QStringLiteral("qrc:/qml/") + QLatin1String(name) + QStringLiteral(".qml"));
        return urls;
    }();
    return views;
}

// Waits for one view at a time. With A and B both loading, it hooks onto A and returns; when A is
// done it starts over, finds B loading and hooks onto that; when B is done nothing is loading and
// the callback runs. Views that were never prepared, or that failed, count as done, so the
// callback must not assume success. If nothing is loading, the callback runs before this function
// returns.
void whenPrepared(const QList<QUrl> &views, QObject *context, std::function<void()> then)
{
    for (const QUrl &view : views) {
        QQmlComponent *component = preparedViews().value(view);
        if (!component || !component->isLoading())
            continue;
        // The rest is looked at again once this one is done.
        auto *once = new QObject(context);
        // The connection hangs on a child of the context, so destroying the context drops the wait
        // and the callback never runs. The list is captured by copy, because the caller's may be
        // gone by the time the status changes.
        QObject::connect(component, &QQmlComponent::statusChanged, once,
                         [once, component, views, context, then = std::move(then)](QQmlComponent::Status status) {
                             if (status == QQmlComponent::Loading)
                                 return;
                             // Disconnected first, so a further status change cannot start a
                             // second round and run the callback twice. The helper is deleted
                             // later because its own slot is still running.
                             QObject::disconnect(component, nullptr, once, nullptr);
                             once->deleteLater();
                             whenPrepared(views, context, then);
                         });
        // The callback has been moved into the connection, so this round must stop here; the next
        // one takes over the remaining views.
        return;
    }
    then();
}

} // namespace QmlRuntime
