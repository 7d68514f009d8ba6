#include "app/application.h"

#include <cstdio>

#include "agents/action_links.h"
#include "agents/url_opener.h"
#include "agents/action_runner.h"
#include "agents/connectors.h"
#include "agents/event_export.h"
#include "agents/reminders_export.h"
#include "app/app_model.h"
#include "app/dialog_file_chooser.h"
#include "app/editable_fields.h"
#include "app/hot_key.h"
#include "app/item_finder.h"
#include "app/loop_waits.h"
#include "app/meeting_notes_window.h"
#include "app/pill_host.h"
#include "app/rest_gate.h"
#include "app/status_item.h"
#include "app/window_host.h"
#include "assistants/daily_ideas.h"
#include "assistants/engine_inbox.h"
#include "assistants/meeting_prep.h"
#include "assistants/promise_reminder.h"
#include "assistants/session_importer.h"
#include "dictation/bar_dictation.h"
#include "dictation/text_action_state.h"
#include "dictation/text_services.h"
#include "library/allocator.h"
#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/calendar_export.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "library/workers.h"
#include "memory/librarian.h"
#include "memory/memory_store.h"
#include "platform/graphics_driver_preload.h"
#include "platform/inotify_folder_watch.h"
#include "platform/maim_screenshot_tool.h"
#include "platform/pocketsphinx_analyzer.h"
#include "platform/pulse_sound_server.h"
#include "platform/pulse_source_outputs.h"
#include "platform/qt_paste_board.h"
#include "platform/tesseract_ocr.h"
#include "platform/vdir_calendar.h"
#include "platform/vdir_calendar_reader.h"
#include "platform/vdir_reminders.h"
#include "platform/vdir_setup.h"
#include "platform/x11_active_windows.h"
#include "platform/x11_selection.h"
#include "platform/x11_dictation_input.h"
#include "platform/x11_display.h"
#include "platform/x11_hot_keys.h"
#include "platform/x11_panel.h"
#include "platform/x11_paste_keys.h"
#include "recording/audio_archive.h"
#include "ui/pill/dictation_band.h"
#include "ui/pagekit/page_actions.h"
#include "ui/settings/microphone_picker_model.h"
#include "ui/settings/onboarding_model.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/calendar_setup.h"
#include "ui/settings/setup_checks.h"
#include "ui/settings/voice_step_model.h"
#include "recording/call_detector.h"
#include "recording/capture_session.h"
#include "recording/screenshot_capture.h"
#include "speech/speech_assets.h"
#include "ui/actions/run_looks.h"
#include "ui/ask/ask_dictation.h"
#include "ui/core/ask_service.h"
#include "ui/ask/ask_views.h"
#include "ui/engines/engine_pickers.h"
#include "ui/handoffs/handoff_page_model.h"
#include "ui/capture/capture_detail_model.h"
#include "ui/capture/capture_rows.h"
#include "ui/core/library_state.h"
#include "ui/library_window/library_view_model.h"
#include "ui/pages/memory_pages.h"
#include "ui/windows/held_keys.h"
#include "ui/windows/qml_runtime.h"
#include "ui/windows/text_action_window.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QtConcurrent/QtConcurrentRun>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QStandardPaths>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

using Application::instanceName;

// Everything launch creates that must live as long as the process.
struct Shell
{
    std::unique_ptr<HotKey> hotKey, askHotKey, noteHotKey, screenshotHotKey, textHotKey;
    TextActionState *textAction = nullptr;
    TextActionWindow *textWindow = nullptr;
    QLocalServer *instanceServer = nullptr;
    bool quitting = false;
};

Shell &shell()
{
    static auto *s = new Shell();
    return *s;
}

// The text-action message asked for on the command line
// (`--service makeShorter`), if any.
std::optional<QString> serviceArgument(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--service"));
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

void openTextAction(const QString &message, std::optional<QString> selection);

// A text action on the selection: the hot key, or a message from a second
// start. The selection is another app's to hand over: it is read off the
// main thread, and the action opens once it is in.
void requestTextAction(const QString &message)
{
    if (!shell().textAction)
        return;
    X11Selection::read(qApp, [message](std::optional<QString> selection) { openTextAction(message, std::move(selection)); });
}

void openTextAction(const QString &message, std::optional<QString> selection)
{
    auto &s = shell();
    if (!s.textAction)
        return;
    TextServices::Hooks hooks;
    hooks.selection = [selection = std::move(selection)] { return selection; };
    static X11ActiveWindows windows;
    hooks.windows = &windows;
    hooks.isOwnWindow = [](const WindowInfo &window) { return window.pid == QCoreApplication::applicationPid(); };
    hooks.showError = [](const QString &text) { AppModel::shared().showError(text); };
    hooks.present = [] { shell().textWindow->present(true); };
    if (!TextServices::open(message, *s.textAction, hooks))
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("text"), QStringLiteral("unknown service ") + message);
}

// The Library place asked for on the command line (`--open capture/<id>`,
// `--open today`), if any.
std::optional<QString> openArgument(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--open"));
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

// Shows the Library on a place written as "<kind>" or "<kind>/<id>"; an
// unknown kind shows it where it was.
void openPlace(const QString &place)
{
    const QString kind = place.section(QLatin1Char('/'), 0, 0);
    const QString id = place.section(QLatin1Char('/'), 1);
    if (const auto found = LibraryViewModel::kindFromName(kind))
        AppModel::shared().navigate(SidebarItem{*found, id}, LibraryTab::transcript);
    else
        AppModel::shared().openLibrary();
}

// `--where <object name>`, `--controls`, `--tips`, `--pressed`, `--fields`:
// asks the running app where that item lies on screen, for its controls, its
// help tips, what took the last press (ItemFinder) or for its text fields
// (EditableFields), and prints its answer; the exit status is 1 when the item
// is not shown or the answer is empty, 2 when no app answered.
int askFinder(const QByteArray &question, const QByteArray &last = "\n")
{
    QLocalSocket socket;
    socket.connectToServer(instanceName());
    if (!socket.waitForConnected(2000))
        return 2;
    socket.write(question + "\n");
    QByteArray answer;
    while (!answer.endsWith(last) && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    std::fputs(answer.constData(), stdout);
    return answer.startsWith("none") || answer.trimmed().isEmpty() ? 1 : 0;
}

// Asking a running instance to show its Library (or to run a text action);
// true when one answered.
bool handOffToRunningInstance(const std::optional<QString> &service, const std::optional<QString> &place = std::nullopt)
{
    QLocalSocket socket;
    socket.connectToServer(instanceName());
    if (!socket.waitForConnected(500))
        return false;
    socket.write(service ? ("service " + service->toUtf8() + "\n")
                         : place ? ("open-library " + place->toUtf8() + "\n") : QByteArray("open-library\n"));
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
    return true;
}

void listenForReopen()
{
    QLocalServer::removeServer(instanceName());
    auto *server = new QLocalServer(qApp);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(instanceName())) {
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("app"),
                      QStringLiteral("cannot listen for a second start: ") + server->errorString());
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                const QByteArray line = socket->readAll().trimmed();
                if (line.startsWith("where ") && ItemFinder::enabled()) {
                    socket->write(ItemFinder::answer(QString::fromUtf8(line.mid(6))));
                    socket->flush();
                } else if (line == "fields" && ItemFinder::enabled()) {
                    socket->write(EditableFields::answer());
                    socket->flush();
                } else if (line == "controls" && ItemFinder::enabled()) {
                    socket->write(ItemFinder::controlsAnswer());
                    socket->flush();
                } else if (line == "tips" && ItemFinder::enabled()) {
                    socket->write(ItemFinder::tipsAnswer());
                    socket->flush();
                } else if (line == "pressed" && ItemFinder::enabled()) {
                    socket->write(ItemFinder::pressedAnswer());
                    socket->flush();
                } else if (line.startsWith("open-library "))
                    openPlace(QString::fromUtf8(line.mid(13)));
                else if (line.startsWith("open-library"))
                    AppModel::shared().openLibrary();
                else if (line.startsWith("service "))
                    requestTextAction(QString::fromUtf8(line.mid(8)));
                socket->deleteLater();
            });
        }
    });
    shell().instanceServer = server;
}

// The processor time the calling thread has used, in nanoseconds.
qint64 threadCpuNs()
{
    timespec spent{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return qint64(spent.tv_sec) * 1'000'000'000 + spent.tv_nsec;
}

// With PELKO_STALL_PROBE naming a file, a 5 ms timer notes how late each of
// its ticks comes once the main loop runs, and every 100 ms one line "<ms
// since 1970> <longest lateness in ms> <longest own lateness in ms> <the main
// thread's processor time in ms between the two ticks of the longest own
// lateness>" is appended to that file (the stall benchmark reads it). The own
// lateness leaves out the loop's waits for events past the time due
// (LoopWaits); the processor time tells a thread that worked from one that
// waited (for a lock, a file, or its turn on a busy processor).
void startStallProbe()
{
    const QString path = qEnvironmentVariable("PELKO_STALL_PROBE");
    if (path.isEmpty())
        return;
    auto *file = new QFile(path, qApp); // writes: the stall probe a benchmark asked for
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("app"),
                      QStringLiteral("cannot write the stall probe: ") + file->errorString());
        return;
    }
    auto *tick = new QTimer(qApp);
    tick->setTimerType(Qt::PreciseTimer);
    tick->setInterval(5);
    struct Probe
    {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 reported = 0;
        double worst = 0;
        double worstOwn = 0;
        double worstOwnCpu = 0;
        qint64 lastCpu = 0;
    };
    auto probe = std::make_shared<Probe>();
    probe->clock.start();
    auto *waits = new LoopWaits(probe->clock, file);
    waits->take(5'000'000);
    QObject::connect(tick, &QTimer::timeout, file, [file, probe, waits] {
        const qint64 now = probe->clock.nsecsElapsed();
        const qint64 due = probe->last + 5'000'000;
        const qint64 waited = waits->take(now + 5'000'000);
        const qint64 cpu = threadCpuNs();
        probe->worst = std::max(probe->worst, (now - due) / 1e6);
        if (const double own = (now - due - waited) / 1e6; own >= probe->worstOwn) {
            probe->worstOwn = own;
            probe->worstOwnCpu = (cpu - probe->lastCpu) / 1e6;
        }
        probe->last = now;
        probe->lastCpu = cpu;
        if (now - probe->reported < 100'000'000)
            return;
        file->write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' '
                    + QByteArray::number(probe->worst, 'f', 2) + ' ' + QByteArray::number(probe->worstOwn, 'f', 2)
                    + ' ' + QByteArray::number(probe->worstOwnCpu, 'f', 2) + '\n');
        probe->reported = now;
        probe->worst = 0;
        probe->worstOwn = 0;
        probe->worstOwnCpu = 0;
    });
    tick->start();
}

void installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &byte, 1);
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("quit requested by signal"));
        Application::requestQuit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void registerHotKeys()
{
    auto &s = shell();
    s.hotKey = std::make_unique<HotKey>(HotKey::keyB, HotKey::controlAlt, [] { AppModel::shared().toggleCapture(); });
    s.askHotKey = std::make_unique<HotKey>(HotKey::keyA, HotKey::controlAlt, [] { AppModel::shared().openAsk(); });
    s.noteHotKey = std::make_unique<HotKey>(HotKey::keyN, HotKey::controlAlt, [] { AppModel::shared().toggleNote(); });
    s.screenshotHotKey =
        std::make_unique<HotKey>(HotKey::keyS, HotKey::controlAlt, [] { AppModel::shared().captureScreenshot(); });
    s.textHotKey = std::make_unique<HotKey>(HotKey::keyR, HotKey::controlAlt,
                                            [] { requestTextAction(QStringLiteral("runEngine")); });
}

// Text actions: the rewrite panel over the one text action, pasting back
// through the same clipboard transaction and XTest keys as dictation.
void installTextActions()
{
    auto &s = shell();
    s.textAction = new TextActionState(qApp);
    s.textWindow = new TextActionWindow(*s.textAction);  // goes at the end of run()
    s.textAction->accent = Theme::accent();
    TextActionServices &services = s.textAction->services;
    static X11ActiveWindows windows;
    services.windows = &windows;
    services.board = new QtPasteBoard(qApp);
    services.canPostKeys = &X11PasteKeys::available;
    services.postPaste = &X11PasteKeys::post;
    services.selectedVoice = [] { return AppModel::shared().selectedVoice(); };
    services.hidePanel = [] { shell().textWindow->hide(); };
    services.closePanel = [] { shell().textWindow->close(); };
    services.showPanel = [] { shell().textWindow->present(false); };
    // The desktop's name for the program, not its window class.
    services.appName = [](const WindowInfo &w) {
        const QString name = DictationBand::targetName(w);
        return name == w.appName() ? QString() : name;
    };
}

// The recording services of the app model: real capture sessions, the call
// detector's findings and the screenshot tool.
void connectRecording()
{
    auto &services = AppModel::shared().services;
    services.makeSession = [](const CaptureRecord &record, bool includeSystemAudio) {
        return std::make_shared<CaptureSession>(record, includeSystemAudio);
    };
    services.callActive = [] { return CallDetector::shared().activeApp().has_value(); };
    services.callApp = [](const std::optional<PrepEvent> &event) -> std::optional<std::pair<QString, QString>> {
        auto &detector = CallDetector::shared();
        std::optional<QString> name = detector.activeApp();
        std::optional<QString> bundleID = detector.activeBundleID();
        if (!name) {
            if (const auto found = CallDetector::meetingCallUsingMic()) {
                name = found->first;
                bundleID = found->second;
            }
        }
        const auto app = CallDetector::callApp(name, bundleID, event);
        if (!app)
            return std::nullopt;
        return std::make_pair(app->name, app->bundleID.value_or(QString()));
    };
    services.takeScreenshot = [](std::function<void(std::optional<CaptureRecord>)> done) {
        ScreenshotCapture::run(std::move(done));
    };
}

// The Ask views: the recording a question is asked during, where sources
// open, and the Ask page shown while the Library selection is the Ask item.
void wireAskViews(AppModel &model)
{
    auto &askViews = AskViews::shared();
    askViews.setScheduler(&model.scheduler());
    askViews.liveSession = [] { return AppModel::shared().session(); };
    askViews.openSource = [](const SidebarItem &item) { AppModel::shared().navigate(item, LibraryTab::transcript); };
    LibraryState::shared().show = askViews.openSource;
    askViews.makeContent = [](const AskAnswer &answer) { AppModel::shared().makeContent(answer); };
    askViews.handOff = [](const Engine &engine, const QString &captureID) {
        AppModel::shared().handOff(engine, captureID, std::nullopt, false);
    };
    const auto showAsk = [] {
        const auto &selection = AppModel::shared().selection();
        AskViews::shared().setPageShown(selection && selection->kind == SidebarItem::Kind::ask);
    };
    QObject::connect(&model, &AppModel::selectionChanged, &askViews, showAsk);
    showAsk();
}

// The Library pages: where their results and rows lead, and what the Today
// page reads of the recording and the engine runs.
void wireLibraryPages(AppModel &model)
{
    PageActions::shared().navigate = [](const SidebarItem &item, LibraryTab tab, std::optional<double> time) {
        AppModel::shared().navigate(item, tab, time);
    };
    auto &today = TodayHooks::shared();
    today.liveCaptureID = [] {
        const RecordingSession *session = AppModel::shared().session();
        return session ? session->record().id() : QString();
    };
    today.runs = &model.handoffRuns();
    today.handOff = [](const QString &engineID, const QString &captureID) {
        if (const auto engine = ContextLibrary::shared().engine(engineID))
            AppModel::shared().handOff(*engine, captureID, std::nullopt, false);
    };
    today.joinMeeting = [](const MeetingOffer &offer) { AppModel::shared().joinMeeting(offer); };
    QObject::connect(&model, &AppModel::sessionChanged, &PageActions::shared(), &PageActions::recordingChanged);
}

// The Library window: its page follows the selection, its history records
// every change of it, and "New note" greys out while something records.
void wireLibraryWindow(AppModel &model)
{
    auto &libraryView = LibraryViewModel::shared();
    libraryView.hooks.navigate = [](const SidebarItem &item, LibraryTab tab) { AppModel::shared().navigate(item, tab); };
    libraryView.hooks.newNote = [] { AppModel::shared().newNote(); };
    libraryView.hooks.recording = [] { return AppModel::shared().isRecording(); };
    libraryView.hooks.showSettings = [] { SettingsWindowController::shared().host.show(); };
    libraryView.hooks.quit = [] { Application::requestQuit(); };
    QObject::connect(&model, &AppModel::selectionChanged, &libraryView, [] { LibraryViewModel::shared().selectionChanged(); });
    QObject::connect(&model, &AppModel::sessionChanged, &libraryView, [] {
        LibraryViewModel::shared().recordingStateChanged();
        CaptureDetailModel::recordingChanged();
    });
    // The capture pages: which capture records now, the pill's notice, the clipboard.
    auto &capturePages = CapturePageHooks::shared();
    capturePages.liveCaptureID = []() -> std::optional<QString> {
        if (RecordingSession *session = AppModel::shared().session())
            return session->record().id();
        return std::nullopt;
    };
    capturePages.showNotice = [](const QString &text) { AppModel::shared().setMode(PillMode::message(text, false), 4); };
    capturePages.copy = [](const QString &text) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    LibraryWindowController::shared().host.onCreated = [](QQuickItem *) {
        if (QQuickView *window = LibraryWindowController::shared().host.window())
            window->setMinimumSize(QSize(LibraryViewModel::minimumWidth, LibraryViewModel::minimumHeight));
    };
}

// The memory pages: the engines they run and the calendar's next meetings
// (their links lead through PageActions).
void wireMemoryPages()
{
    auto &pages = MemoryPages::shared();
    pages.runEngineAndShow = [](const Engine &engine, const AskScope &scope) {
        AppModel::shared().runEngineAndShow(engine, scope);
    };
    pages.handOff = [](const Engine &engine, const QString &captureID, const std::optional<QString> &focus, bool quiet) {
        AppModel::shared().handOff(engine, captureID, focus, quiet);
    };
    pages.upcoming = [] { return MeetingPrep::shared().upcoming(); };
    QObject::connect(&MeetingPrep::shared(), &MeetingPrep::upcomingChanged, &pages, &MemoryPages::upcomingChanged);
}

// Where links, a finished run's result and the run views lead.
void wireLinks(AppModel &model)
{
    model.hooks.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    model.hooks.openRunResult = [](const QString &runID) {
        if (const auto run = ActionRunner::shared().run(runID))
            ActionLinks::open(*run);
    };
    // The run views' ways back to the note or chat a run came from.
    ActionViewHooks::shared().openNote = [](const QString &captureID) {
        AppModel::shared().navigate(SidebarItem::capture(captureID), LibraryTab::handoffs);
    };
    ActionViewHooks::shared().openChat = [](const QString &thread) {
        LibraryState::shared().setAskThread(thread);
        AppModel::shared().navigate(SidebarItem::page(SidebarItem::Kind::ask), LibraryTab::transcript);
    };
}

// First-run setup: the chosen voice is the model's; Finish closes the
// window and opens the Library on Today.
void wireSetup(AppModel &model)
{
    VoiceStepModel::selectedID = [] { return AppModel::shared().selectedVoiceID(); };
    VoiceStepModel::select = [](const QString &id) { AppModel::shared().setSelectedVoiceID(id); };
    OnboardingModel::onFinish = [] {
        OnboardingWindowController::shared().host.close();
        AppModel::shared().navigate(SidebarItem::page(SidebarItem::Kind::today), LibraryTab::transcript);
    };
    static DialogFileChooser fileChooser;
    OnboardingModel::chooser = &fileChooser;
    // The microphone pickers lock while a recording, a spoken question or
    // dictation has the microphone.
    const auto micInUse = [] {
        MicrophoneUse::shared().setBusy(AppModel::shared().session() != nullptr || AskDictation::shared().isListening()
                                        || BarDictation::shared().phase() != BarDictation::Phase::idle);
    };
    QObject::connect(&model, &AppModel::sessionChanged, &MicrophoneUse::shared(), micInUse);
    QObject::connect(&AskDictation::shared(), &AskDictation::changed, &MicrophoneUse::shared(), micInUse);
    QObject::connect(&BarDictation::shared(), &BarDictation::phaseChanged, &MicrophoneUse::shared(), micInUse);
    micInUse();
    SettingsForm::runSetup = [] { OnboardingWindowController::shared().host.show(); };
    SettingsForm::openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

// What the app model needs of the windows and services around it.
void wireModel()
{
    auto &model = AppModel::shared();
    // The views reach the model through their engine's root context.
    QmlRuntime::engine().rootContext()->setContextProperty(QStringLiteral("appModel"), &model);
    QmlRuntime::engine().rootContext()->setContextProperty(QStringLiteral("askDictation"), &AskDictation::shared());
    model.hooks.showLibraryWindow = [] { LibraryWindowController::shared().host.show(); };
    NotesHost::setCurrent(new AppNotesHost(model, &model));
    model.hooks.showNotes = [](const QString &captureID, MeetingNotesTab tab, bool activate) {
        MeetingNotesWindow::shared().show(captureID, tab, activate);
    };
    model.hooks.closeNotes = [](const QString &captureID) { MeetingNotesWindow::shared().close(captureID); };
    wireAskViews(model);
    wireLibraryPages(model);
    wireLibraryWindow(model);
    wireMemoryPages();
    wireLinks(model);
    wireSetup(model);
    model.services.eventNow = [] { return MeetingPrep::shared().eventNow(); };
    model.services.upcomingEvents = [] { return MeetingPrep::shared().upcoming(); };
}

// The Linux backends behind the subsystems' interfaces: the only place that
// builds them.
void installBackends()
{
    SoundServer::setShared(new PulseSoundServer());  // never destroyed
    InputProcessSource::setCurrent(
        std::shared_ptr<InputProcessSource>(&PulseSourceOutputs::shared(), [](InputProcessSource *) {}));
    SpeechEngine::setShared(std::make_shared<PocketSphinxEngine>());
    ScreenshotCapture::setTool(std::make_shared<MaimScreenshotTool>());
    ScreenshotCapture::setRecognizer(&TesseractOcr::lines);
    HotKey::setBackend(&X11HotKeys::shared());
    // The calendars folder is read in the background; everything else answers
    // from what was read last, and meeting prep follows each change.
    auto *reader = new VdirCalendarReader(VdirCalendar::defaultRoot(), qApp);
    const auto calendars = std::make_shared<VdirCalendar>(reader->root());
    calendars->setReadInBackground(true);
    CalendarExport::setSource(calendars);
    CalendarExport::setEventStore(calendars);
    MeetingPrep::shared().source = [reader](const QDateTime &from, const QDateTime &to) {
        return reader->occurrences(from, to);
    };
    MeetingPrep::shared().accessStatus = [] { return VdirCalendar().accessStatus(); };
    MeetingPrep::shared().watchChanges = [reader](std::function<void()> onChange) {
        QObject::connect(reader, &VdirCalendarReader::changed, qApp, std::move(onChange));
    };
    RemindersExport::setStore([] { return std::make_unique<VdirReminders>(); });
    CalendarSetup &setup = CalendarSetup::shared();
    setup.folder = &VdirCalendar::defaultRoot;
    setup.shownPath = &VdirSetup::shownPath;
    setup.hint = &VdirSetup::hint;
    setup.prepare = [](const QString &folder) {
        const VdirSetup::Result made = VdirSetup::prepare(folder);
        return CalendarSetup::Result{made.ok, made.error};
    };
}

// What the lower layers announce, and what the app model does about it.
void connectAnnouncements()
{
    auto &model = AppModel::shared();
    Application::connectActions(ActionRunner::shared(), model);
    Application::connectCalls(CallDetector::shared(), model);
    HandoffPageModel::setDefaultRuns(&model.handoffRuns());
    // A hand-off or note of a capture a view shows changed on disk, written
    // here or by another program: the views that read them read them again.
    QObject::connect(&ContextLibrary::shared(), &ContextLibrary::captureFilesChanged, &model,
                     [&model] { model.bumpRevision(); });
    Application::connectEnginePickers(model);
    MeetingPrep::shared().presentMeeting = [](const MeetingOffer &offer) { AppModel::shared().presentMeeting(offer); };
    MeetingPrep::shared().shownOffer = []() -> std::optional<MeetingOffer> {
        const PillMode &mode = AppModel::shared().mode();
        if (mode.kind != PillMode::Kind::meeting)
            return std::nullopt;
        return mode.meeting;
    };
}

// The background assistants speak through the app model's pill.
void wireAssistants()
{
    AssistantHooks hooks;
    hooks.recording = [] { return AppModel::shared().isRecording(); };
    hooks.showMessage = [](const QString &text, bool isError, double seconds) {
        AppModel::shared().setMode(PillMode::message(text, isError), seconds);
    };
    hooks.selectedVoice = [] { return AppModel::shared().selectedVoice(); };
    DailyIdeas::shared().hooks = hooks;
    DailyIdeas::shared().presentIdeas = [](const QList<DailyIdea> &ideas) { AppModel::shared().presentIdeas(ideas); };
    PromiseReminder::shared().hooks = hooks;
    PromiseReminder::shared().presentPromises = [](const QStringList &ids) { AppModel::shared().presentPromises(ids); };
    SessionImporter::shared().hooks = hooks;
    EngineInbox::shared().hooks = hooks;
}

// The pill at the bottom of the screen, cut to its shape and told of clicks
// elsewhere by the X server.
void showPill()
{
    PillDesktop desktop;
    static X11ActiveWindows windows;
    desktop.windows = &windows;
    if (X11Panel::available()) {
        desktop.prepare = X11Panel::keepAbove;
        desktop.setInputRegion = X11Panel::setInputRegion;
        desktop.compositing = X11Panel::compositing;
        auto *buttons = new X11RawButtons(qApp);
        if (buttons->start()) {
            QObject::connect(buttons, &X11RawButtons::pressed, &PillController::shared(),
                             [](int, quint32 time) { PillController::shared().pressed(QCursor::pos(), time); });
            // The pointer is followed only while it moves.
            QObject::connect(buttons, &X11RawButtons::moved, &PillController::shared(),
                             [] { PillController::shared().pointerMoved(); });
            desktop.motionReported = true;
        }
    }
    PillHost::show(AppModel::shared(), PillController::shared(), std::move(desktop));
}

// System-wide dictation: the dictation key watched on the display, pastes
// through the clipboard and XTest, refusals and the band in the pill.
void installDictation()
{
    auto &dictation = BarDictation::shared();
    DictationServices &s = dictation.services;
    s.input = new X11DictationInput(BarDictation::holdKeyName(), qApp);
    static X11ActiveWindows windows;
    s.windows = &windows;
    s.board = new QtPasteBoard(qApp);
    s.canPostKeys = &X11PasteKeys::available;
    s.postPaste = &X11PasteKeys::post;
    s.otherCaptureRunning = [] {
        const auto &voice = AskDictation::shared();
        return AppModel::shared().session() != nullptr || voice.isListening() || voice.isFinishing();
    };
    s.showMessage = [](const QString &text) { AppModel::shared().showError(text); };
    s.pillIsHome = [] { return AppModel::shared().mode().kind == PillMode::Kind::home; };
    s.dismissPill = [] { AppModel::shared().dismissPill(); };
    // In the Ask band the key is hold-to-talk for the question: voice asking
    // listens while it is held and sends when it is let go.
    s.pillAsks = [] { return AppModel::shared().mode().kind == PillMode::Kind::ask; };
    s.askHold = [](bool down) {
        auto &voice = AskDictation::shared();
        if (down && !voice.isListening())
            voice.start();
        else if (!down && voice.isListening())
            voice.finishAndSend();
    };
    s.pillResignKey = [] { PillController::shared().resignKey(); };
    s.pillIsKey = [] { return PillController::shared().isKey(); };
    auto &model = AppModel::shared();
    QObject::connect(&model, &AppModel::modeChanged, &dictation, &BarDictation::pillModeChanged);
    model.services.dictationActive = [] { return BarDictation::shared().phase() != BarDictation::Phase::idle; };
    QmlRuntime::engine().rootContext()->setContextProperty(QStringLiteral("barDictation"), &dictation);
    // The pill shows its dictation band while dictation runs off its home page.
    QObject::connect(&dictation, &BarDictation::showsHUDChanged, &PillController::shared(),
                     [] { PillController::shared().view().setDictating(BarDictation::shared().showsHUD()); });
    dictation.install();
}

// The app is at rest when nobody has used its windows for a while and
// nothing runs that the pill animates: no recording, no dictation. A change
// of the pill (it animates) starts the quiet time over.
void installRestGate()
{
    auto &gate = RestGate::shared();
    gate.busy = [] {
        const auto &voice = AskDictation::shared();
        return AppModel::shared().session() != nullptr || BarDictation::shared().phase() != BarDictation::Phase::idle
               || voice.isListening() || voice.isFinishing();
    };
    QObject::connect(&AppModel::shared(), &AppModel::modeChanged, &gate, &RestGate::stir);
}

// What waits for the pill's first frame: it runs once the frame is drawn,
// at once when it is drawn already.
bool firstFrameDrawn = false;
std::function<void()> afterFirstFrame;

void whenFirstFrameDrawn(std::function<void()> run)
{
    if (firstFrameDrawn)
        run();
    else
        afterFirstFrame = std::move(run);
}

// The windows made ahead at rest, one after the other: the Library and
// Settings, then the meeting's notepad and the rewrite panel.
void makeWindowsAhead()
{
    const ViewAhead::AtRest atRest = [](QObject *context, std::function<void()> work) {
        RestGate::shared().whenAtRest(context, std::move(work));
    };
    WindowHost::makeAhead(WindowHost::madeAtRest(), [atRest] {
        MeetingNotesWindow::shared().makeAhead(atRest, [atRest] {
            if (shell().textWindow)
                shell().textWindow->makeAhead(atRest);
        });
    });
}

// What the start does in the background once the pill is on screen, so that
// it does not slow down the pill's first frame: the Library's views compile,
// so that opening the Library only creates them (and, once the library is
// read, the windows are made ahead), the handlers of the
// work apps and of mail and calendar links are looked up before anything
// needs them, and the image format plugins load on a worker (the first image
// a view reads would load every one of them on the main thread). All of it
// does nothing when repeated.
void prepareAfterFirstFrame()
{
    const auto prepare = [] {
        LibraryWindowController::shared().host.prepare();
        firstFrameDrawn = true;
        if (auto run = std::exchange(afterFirstFrame, {}))
            run();
        // The views loaded later by name compile at rest, one a turn.
        for (const QUrl &view : QmlRuntime::viewsLoadedLate())
            RestGate::shared().whenAtRest(qApp, [view] { QmlRuntime::prepare(view); });
        UrlOpener::current().prefetch(QStringList{QStringLiteral("mailto"), QStringLiteral("webcal")} + ActionLinks::appSchemes());
        Workers::pool()->start([] { QImageReader::supportedImageFormats(); });
    };
    // The pill's first frame, swapped on the render thread, once the pill is
    // made (its views compile first); a pill that never draws (no display to
    // draw on) holds nothing up for more than a few seconds.
    auto *once = new QObject(qApp);
    const auto go = [once, prepare] {
        once->deleteLater();
        prepare();
    };
    const auto follow = [once, go](QQuickView *panel) {
        QObject::connect(panel, &QQuickWindow::frameSwapped, once, go, Qt::QueuedConnection);
    };
    auto &pill = PillController::shared();
    if (pill.panel())
        follow(pill.panel());
    else
        QObject::connect(&pill, &PillController::panelShown, once, [follow] { follow(PillController::shared().panel()); });
    QTimer::singleShot(5000, once, go);
}

// Where OpenGL itself is drawn by the processor, Qt Quick's own software
// renderer is the cheaper way to draw the app's windows. Mesa's software
// rasteriser takes about 150 ms to load with its LLVM back end; each new
// window then waits on the main thread while it compiles that window's
// shaders (a few hundred milliseconds), and its buffers hold about 130 MB.
// The views use nothing the software renderer lacks (no shader effects).
// A renderer the user names (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is kept.
bool drawWindowsInSoftware(const QStringList &serverExtensions)
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return false;
    if (!X11::openGlDrawnInSoftware(serverExtensions))
        return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

void launch(bool dock)
{
    WindowHost::setDockMode(dock);
    // The pill's view compiles in the background while the rest is set up.
    PillController::shared().prepare();
    installBackends();
    ContextLibrary::shared().hooks = Application::libraryHooks();
    // The captures and the memory are read on workers; what looks through
    // them starts once both are in place.
    static int loading = 2;
    const auto oneLoaded = [] {
        if (--loading > 0)
            return;
        // The windows opened from the pill, the tray and the hot keys are
        // made ahead once the pill has drawn its first frame too, one at a
        // time at rest: their first opening then only puts them on screen.
        whenFirstFrameDrawn(makeWindowsAhead);
        Librarian::catchUp();
        MeetingPrep::shared().start();
        DailyIdeas::shared().start();
        PromiseReminder::shared().start();
        SessionImporter::shared().start();
        EngineInbox::shared().start();
    };
    // A promise whose tick or snooze did not reach the file goes back in
    // its row; the pill says why.
    // So does a project page that could not be made or renamed.
    for (const auto notSaved : {&MemoryStore::promiseNotSaved, &MemoryStore::pageNotSaved})
        QObject::connect(&MemoryStore::shared(), notSaved, qApp,
                         [](const QString &message) { AppModel::shared().showError(message); });
    // Something deleted in a view that could not go to the Trash stays
    // listed; the pill says why.
    QObject::connect(&ContextLibrary::shared(), &ContextLibrary::notRemoved, qApp,
                     [](const QString &message) { AppModel::shared().showError(message); });
    auto *memoryLoaded = new QObject(qApp);
    QObject::connect(&MemoryStore::shared(), &MemoryStore::loaded, memoryLoaded, [memoryLoaded, oneLoaded] {
        memoryLoaded->deleteLater();
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("memory"),
                      QStringLiteral("loaded %1 people and %2 promises")
                          .arg(MemoryStore::shared().people().size())
                          .arg(MemoryStore::shared().promises().size()));
        oneLoaded();
    });
    ContextLibrary::shared().bootstrapInBackground([oneLoaded] {
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("library"),
                      QStringLiteral("loaded %1 captures").arg(ContextLibrary::shared().captures().size()));
        oneLoaded();
    });
    showPill();
    installRestGate();
    prepareAfterFirstFrame();
    installDictation();
    installTextActions();
    AppModel::shared().services.runLibrarian = [](const CaptureRecord &record,
                                                  std::function<void(const Librarian::Outcome &)> ended) {
        Librarian::run(record, std::move(ended));
    };
    wireModel();
    connectRecording();
    connectAnnouncements();
    wireAssistants();
    CallDetector::shared().start();
    Connectors::shared().refresh();
    ActionRunner::shared().load();
    AskService::shared().selectedVoice = [] { return AppModel::shared().selectedVoice(); };
    AskService::shared().reloadInBackground();
    registerHotKeys();
    StatusItem::shared().agenda = [] {
        QList<AgendaEvent> events;
        for (const PrepEvent &e : MeetingPrep::shared().agenda())
            events.append(AgendaEvent{e.title, e.start, e.end});
        return events;
    };
    QObject::connect(&MeetingPrep::shared(), &MeetingPrep::agendaChanged, &StatusItem::shared(),
                     &StatusItem::agendaChanged);
    StatusItem::shared().setUp();
    if (!Settings::shared().flag(QStringLiteral("onboarded")))
        OnboardingWindowController::shared().host.show();
    // Make sure the speech model can be used, after launch has returned.
    QTimer::singleShot(0, qApp, [] {
        if (!SpeechAssets::isInstalled())
            SpeechAssets::install([](double) {});
        SpeechAssets::warm();
    });
}

} // namespace

namespace Application {

// One socket per library, in the user's runtime folder: a start with another
// library (another PELKO_ROOT or HOME) runs on its own instead of handing off
// to an app that shows a different library.
QString instanceName()
{
    const QFileInfo root(ContextLibrary::rootFromEnvironment());
    const QString path = root.exists() ? root.canonicalFilePath() : QDir::cleanPath(root.absoluteFilePath());
    const QByteArray key = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/corvalint-bar-%1-").arg(::getuid()) + QString::fromLatin1(key);
}


ContextLibrary::Hooks libraryHooks()
{
    ContextLibrary::Hooks hooks;
    hooks.packTracks = [](const QString &captureFolder) { AudioArchive::packAll(captureFolder); };
    hooks.startMemory = [] { MemoryStore::shared().bootstrapInBackground(); };
    hooks.reloadMemory = [] { MemoryStore::shared().poll(); };
    hooks.memoryPaths = [] {
        const MemoryStore &memory = MemoryStore::shared();
        return QStringList{memory.root(), memory.root() + QStringLiteral("/people"),
                           memory.root() + QStringLiteral("/projects"), memory.promisesPath(), memory.ideasPath()};
    };
    hooks.folderWatch = [] { return std::make_unique<InotifyFolderWatch>(); };
    return hooks;
}

void connectActions(ActionRunner &runner, AppModel &model)
{
    QObject::connect(&runner, &ActionRunner::runInterrupted, &model,
                     [&model](const QString &runID) { model.addToInbox(InboxItem::action(runID)); });
    QObject::connect(&runner, &ActionRunner::runFinished, &model, &AppModel::actionFinished);
}

void connectEnginePickers(AppModel &model)
{
    auto &pickers = EnginePickers::shared();
    pickers.openEngines = [&model] { model.navigate(SidebarItem::page(SidebarItem::Kind::engines), LibraryTab::transcript); };
    auto follow = [&model, &pickers] {
        pickers.setRecordingID(model.session() ? model.session()->record().id() : QString());
    };
    QObject::connect(&model, &AppModel::sessionChanged, &pickers, follow);
    follow();
}

void connectCalls(CallDetector &detector, AppModel &model)
{
    QObject::connect(&detector, &CallDetector::callStarted, &model, &AppModel::callDetected);
    QObject::connect(&detector, &CallDetector::callEnded, &model, &AppModel::callGone);
}

// Quits once no capture is being stopped and saved any more.
static void quitWhenSaved()
{
    auto &model = AppModel::shared();
    if (!model.finishingCaptureID()) {
        QApplication::quit();
        return;
    }
    auto *once = new QObject(qApp);
    QObject::connect(&model, &AppModel::finishingCaptureIDChanged, once, [once] {
        once->deleteLater();
        quitWhenSaved();
    });
}

void requestQuit()
{
    auto &s = shell();
    if (s.quitting)
        return;  // already on its way out once the recording is saved
    s.quitting = true;
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("quit requested"));
    // A running recording is stopped and saved before the process ends, and
    // so is one whose stop was already under way.
    AppModel::shared().stopCapture([] { quitWhenSaved(); });
}

int run(int argc, char **argv)
{
    // Big buffers freed after the loads go back to the system, and workers
    // share a few allocation pools rather than each keep what it freed.
    Allocator::setUp();
    QApplication::setApplicationName(QStringLiteral("Corvalint Bar"));
    QApplication::setOrganizationName(QStringLiteral("Pelko"));
    // Without a desktop Qt would abort with its platform-plugin message; say
    // what is missing instead.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool onX11 = (platform.isEmpty() || platform.startsWith("xcb")) && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const std::optional<QStringList> extensions = onX11 ? X11::serverExtensions() : std::nullopt;
    if (onX11 && !extensions) {
        std::fprintf(stderr, "Corvalint Bar needs an X11 session: no X display could be opened (DISPLAY=%s).\n",
                     qgetenv("DISPLAY").constData());
        return 2;
    }
    const bool software = onX11 && drawWindowsInSoftware(*extensions);
    if (!software)
        GraphicsDriverPreload::start();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    HeldKeys::install(&app);
    X11Selection::keepTextItemsFromWaiting();

    if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--where")); at >= 0 && at + 1 < app.arguments().size())
        return askFinder("where " + app.arguments().at(at + 1).toUtf8());
    if (app.arguments().contains(QStringLiteral("--controls")))
        return askFinder("controls", "end\n");
    if (app.arguments().contains(QStringLiteral("--tips")))
        return askFinder("tips", "end\n");
    if (app.arguments().contains(QStringLiteral("--pressed")))
        return askFinder("pressed");
    if (app.arguments().contains(QStringLiteral("--fields")))
        return askFinder("fields", "end\n");
    const std::optional<QString> service = serviceArgument(app.arguments());
    const std::optional<QString> place = openArgument(app.arguments());
    if (handOffToRunningInstance(service, place))
        return 0;
    // The session bus connects on a worker: the tray icon and the
    // accessibility bridge of the first window would otherwise wait for it on
    // the main thread (tens of milliseconds).
    (void)QtConcurrent::run(Workers::pool(), [] { return QDBusConnection::sessionBus().isConnected(); });
    // So does the font list (the font configuration is read and parsed on
    // first use), while the rest of the start goes on: the pill's first text
    // would otherwise read it on the main thread.
    (void)QtConcurrent::run(Workers::pool(), [] { return QFontDatabase::families().size(); });
    listenForReopen();
    installSignalHandlers();

    const bool dock = app.arguments().contains(QStringLiteral("--dock"));
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("launch"));
    if (software)
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"),
                      QStringLiteral("windows drawn by the software renderer: OpenGL on this display has no graphics card"));
    launch(dock);
    if (ItemFinder::enabled())
        ItemFinder::watchPresses();
    // Everything launch() sets up, the global hot keys among it, is in place.
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("ready"));
    if (service)
        QTimer::singleShot(0, qApp, [message = *service] { requestTextAction(message); });
    if (place)
        QTimer::singleShot(0, qApp, [where = *place] { openPlace(where); });

    // The probe measures the main loop, which starts here: before it, no
    // window of the app is on screen to be held still.
    startStallProbe();
    const int code = app.exec();
    BackgroundWriter::shared().waitForAll();
    ContextLibrary::shared().waitForPacking();
    CaptureSession::waitForPacking();
    // A readiness probe still talking to the sound server must not outlive main().
    SetupChecks::waitForProbes(5000);
    // Nor may a view still compiling on the QML engine's own thread.
    QmlRuntime::finishCompiling();
    // The rewrite panel's view goes before the state it shows, which goes
    // with the application: else its bindings would read a state gone.
    delete std::exchange(shell().textWindow, nullptr);
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("quit"));
    AppLog::flush();
    return code;
}

} // namespace Application
