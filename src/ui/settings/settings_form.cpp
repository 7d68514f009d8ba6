/*
 * Gives the settings page its values and carries out its actions. Simple options are read from and
 * written to Settings without a copy here; the store's change signal comes back through the
 * constructor's connection and becomes changed() for the view. Voices, engines, connectors, the
 * calendar and the assistants belong to shared services, whose signals are forwarded in the same
 * way. The library's size is measured on a worker when the page appears, and a run counter drops
 * outdated results.
 */
#include "ui/settings/settings_form.h"

#include "agents/connectors.h"
#include "assistants/daily_ideas.h"
#include "assistants/meeting_prep.h"
#include "assistants/promise_reminder.h"
#include "assistants/session_importer.h"
#include "dictation/bar_dictation.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "library/workers.h"
#include "ui/core/ask_service.h"
#include "ui/handoffs/slides.h"
#include "ui/kit/newest_result.h"
#include "ui/settings/calendar_setup.h"
#include "ui/settings/minute_of_day.h"
#include "ui/settings/settings_saves.h"
#include "ui/settings/setup_checks.h"
#include "ui/settings/voice_step_model.h"

#include <QDir>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>

namespace {

Settings &store()
{
    return Settings::shared();
}

// The keys the form shows; a change of any of them redraws it.
const QStringList &boundKeys()
{
    // A setting shown by a getter below has to be listed here, or its change raises no changed()
    // and the view keeps the old value. The same list tells SettingsSaves which keys to watch.
    static const QStringList keys = {
        "meetingPrepEnabled", "dailyIdeasEnabled", "dailyIdeasMinute", "slideStyle", "slideGround",
        "slideName", "slideHandle", "slideVerified", "promiseRemindersEnabled", "promiseRemindersMinute",
        "claudeSessionsEnabled", "aiProvider", "offerCallCapture", "autoRecordCalls", "dictationHoldKey",
        "dictationMiddleButton", "selectedVoiceID", "ownEmail"};
    return keys;
}

} // namespace

// The microphone key is added for save failures only. It is not a bound key, so its change does
// not raise changed().
SettingsForm::SettingsForm(QObject *parent)
    : QObject(parent)
    , saves_(new SettingsSaves(boundKeys() + QStringList{QStringLiteral("microphoneDeviceUID")}, this))
{
    connect(saves_, &SettingsSaves::failureChanged, this, &SettingsForm::saveFailureChanged);
    connect(&store(), &Settings::changed, this, [this](const QString &key) {
        if (boundKeys().contains(key))
            emit changed();
        // The chosen voice raises both signals, because voice() depends on this setting as well as
        // on the list of voices.
        if (key == QLatin1String("selectedVoiceID"))
            emit voicesChanged();
    });
    auto &dictation = BarDictation::shared();
    connect(&dictation, &BarDictation::shortcutsReadyChanged, this, &SettingsForm::dictationChanged);
    connect(&dictation, &BarDictation::accessibilityReadyChanged, this, &SettingsForm::dictationChanged);
    connect(&dictation, &BarDictation::lastTranscriptChanged, this, &SettingsForm::dictationChanged);
    auto &library = ContextLibrary::shared();
    connect(&library, &ContextLibrary::voicesChanged, this, &SettingsForm::voicesChanged);
    connect(&library, &ContextLibrary::enginesChanged, this, &SettingsForm::enginesChanged);
    connect(&library, &ContextLibrary::engineWarningsChanged, this, &SettingsForm::enginesChanged);
    connect(&library, &ContextLibrary::capturesChanged, this, &SettingsForm::refreshKept);
    // No size has been measured yet, so this first text lacks the size part until the walk started
    // by appeared() is done.
    refreshKept();
    connect(&MeetingPrep::shared(), &MeetingPrep::accessChanged, this, &SettingsForm::calendarChanged);
    connect(&SessionImporter::shared(), &SessionImporter::runningChanged, this, &SettingsForm::assistantsChanged);
    connect(&SessionImporter::shared(), &SessionImporter::lastImportChanged, this, &SettingsForm::assistantsChanged);
    connect(&DailyIdeas::shared(), &DailyIdeas::runningChanged, this, &SettingsForm::assistantsChanged);
    connect(&Connectors::shared(), &Connectors::checkingChanged, this, &SettingsForm::connectorsChanged);
    connect(&Connectors::shared(), &Connectors::refreshed, this, &SettingsForm::connectorsChanged);
}

QString SettingsForm::saveFailure() const
{
    return saves_->failure();
}

// The folder buttons all end here. While openUrl is unset they do nothing.
void SettingsForm::open(const QString &folder)
{
    if (openUrl)
        openUrl(QUrl::fromLocalFile(folder));
}

// --- Recording ---------------------------------------------------------------

QString SettingsForm::callStartAction() const
{
    // Two flags hold three choices. With the offer off the answer is "nothing", whatever the other
    // flag says; the second flag only tells "record" from "offer".
    if (!store().flagOrDefault(QStringLiteral("offerCallCapture")))
        return QStringLiteral("nothing");
    return store().flagOrDefault(QStringLiteral("autoRecordCalls")) ? QStringLiteral("record") : QStringLiteral("offer");
}

// An unknown action is ignored. "record" stores true and true, "offer" true and false, "nothing"
// false and false, which callStartAction() reads back as the same word. The flags are written one
// after the other, so a change from "nothing" to "record" can read as "offer" in between.
void SettingsForm::setCallStartAction(const QString &action)
{
    if (action != QLatin1String("nothing") && action != QLatin1String("offer") && action != QLatin1String("record"))
        return;
    store().setValue(QStringLiteral("offerCallCapture"), action != QLatin1String("nothing"));
    store().setValue(QStringLiteral("autoRecordCalls"), action == QLatin1String("record"));
}

// --- Dictation ---------------------------------------------------------------

QString SettingsForm::holdToSpeak() const
{
    const QString key = BarDictation::holdKeyLabel();
    return store().flag(QStringLiteral("dictationMiddleButton")) ? key + QStringLiteral(" or middle mouse button") : key;
}

QString SettingsForm::handsFree() const
{
    return BarDictation::holdKeyLabel() + QStringLiteral(" + Space");
}

QString SettingsForm::shortcutsText(bool ready)
{
    return ready ? QStringLiteral("Ready")
                 : QStringLiteral("Dictation needs an X11 session that lets apps watch keys; on Wayland it is off");
}

QString SettingsForm::insertText(bool ready)
{
    return ready ? QStringLiteral("Ready")
                 : QStringLiteral("Typing into apps needs an X11 session that lets apps type into others; on Wayland it is off");
}

QString SettingsForm::shortcutsStatus() const
{
    return shortcutsText(BarDictation::shared().shortcutsReady());
}

QString SettingsForm::insertStatus() const
{
    return insertText(BarDictation::shared().accessibilityReady());
}

QString SettingsForm::lastTranscript() const
{
    return BarDictation::shared().lastTranscript();
}

void SettingsForm::copyLastTranscript()
{
    BarDictation::shared().copyLastTranscript();
}

// --- Assistant and voice -------------------------------------------------------

QString SettingsForm::provider() const
{
    return store().string(QStringLiteral("aiProvider"));
}

// A provider set on AskService itself is cleared, so that it does not stand in the way of the one
// just stored.
void SettingsForm::setProvider(const QString &provider)
{
    store().setValue(QStringLiteral("aiProvider"), provider);
    if (AskService::shared().provider())
        AskService::shared().setProvider(std::nullopt);
}

QVariantList SettingsForm::voices() const
{
    QVariantList list;
    for (const Voice &v : ContextLibrary::shared().voices())
        list << QVariantMap{{QStringLiteral("id"), v.id}, {QStringLiteral("name"), v.name}};
    return list;
}

// Falls back to the first voice when none is chosen or the chosen one is no longer in the library,
// so that the picker has a row to select. The fallback is not stored. The result is empty only
// when there are no voices.
QString SettingsForm::voice() const
{
    const auto &all = ContextLibrary::shared().voices();
    if (all.isEmpty())
        return {};
    const std::optional<QString> chosen = VoiceStepModel::selectedID ? VoiceStepModel::selectedID() : std::nullopt;
    for (const Voice &v : all) {
        if (chosen && v.id == *chosen)
            return v.id;
    }
    return all.first().id;
}

// The signal is sent even if no select function is set, which makes the view read voice() again
// and show what is really selected.
void SettingsForm::setVoice(const QString &id)
{
    if (VoiceStepModel::select)
        VoiceStepModel::select(id);
    emit voicesChanged();
}

void SettingsForm::openVoicesFolder()
{
    open(ContextLibrary::shared().root() + QStringLiteral("/voices"));
}

// --- Meeting prep ----------------------------------------------------------------

bool SettingsForm::prepEnabled() const
{
    return store().flag(QStringLiteral("meetingPrepEnabled"));
}

void SettingsForm::setPrepEnabled(bool on)
{
    store().setValue(QStringLiteral("meetingPrepEnabled"), on);
}

// Only the two named states have an answer of their own; any other access value gives "open".
QString SettingsForm::calendarStateFor(int access)
{
    switch (access) {
    case MeetingPrep::notDetermined:
        return QStringLiteral("connect");
    case MeetingPrep::fullAccess:
        return QStringLiteral("connected");
    default:
        return QStringLiteral("open");
    }
}

QString SettingsForm::calendarState() const
{
    return calendarStateFor(MeetingPrep::shared().access());
}

// The folder is made ready first, so that the access request finds it in place. The request is
// made even when that failed, and the reason is kept in calendarError_. Without a prepare function
// the result is not ok but carries no text, so the error stays empty.
void SettingsForm::connectCalendar()
{
    const CalendarSetup::Result result = CalendarSetup::shared().connect();
    calendarError_ = result.ok ? QString() : result.error;
    MeetingPrep::shared().requestAccess();
    emit calendarChanged();
}

QString SettingsForm::calendarHint() const
{
    return CalendarSetup::shared().hintLine();
}

// No value means that some part is not an address, which rejects the whole text. An empty list
// means that the text held only separators or nothing, which setOwnEmail() takes as a wish to
// clear the setting.
std::optional<QStringList> SettingsForm::emailAddresses(const QString &text)
{
    // Checks the shape only: one @ with text before it, and after it at least two non-empty labels
    // joined by dots. A host without a dot, with two dots in a row or with a dot at the end fails.
    static const QRegularExpression address(QStringLiteral("^[^@\\s,;<>]+@[^@\\s,;<>.]+(\\.[^@\\s,;<>.]+)+$"));
    QStringList out;
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
        QString one = part;
        // Takes off the 7 characters of the prefix, as copied mail links have it. The prefix alone
        // leaves an empty string, which the pattern rejects.
        if (one.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
            one = one.mid(7);
        if (!address.match(one).hasMatch())
            return std::nullopt;
        // Duplicates are found without regard to case, and the spelling that came first is kept.
        if (!out.contains(one, Qt::CaseInsensitive))
            out << one;
    }
    return out;
}

QString SettingsForm::ownEmail() const
{
    return store().string(QStringLiteral("ownEmail"));
}

// Text that is refused leaves the stored addresses as they are and returns false, so the view can
// keep what was typed.
bool SettingsForm::setOwnEmail(const QString &text)
{
    const auto addresses = emailAddresses(text);
    const QString error = addresses ? QString()
                                    : QStringLiteral("That is not an email address. Separate several with commas.");
    // Updated before the early return, so a refused text sets the message and a later valid one
    // clears it. The signal is sent only when the message really changes.
    if (error != ownEmailError_) {
        ownEmailError_ = error;
        emit ownEmailErrorChanged();
    }
    if (!addresses)
        return false;
    // Cleared text removes the key rather than storing an empty string. Otherwise the list is
    // stored joined by a comma and a space, so the same addresses typed with other separators
    // compare equal and are not written again.
    if (addresses->isEmpty())
        store().remove(QStringLiteral("ownEmail"));
    else if (addresses->join(QStringLiteral(", ")) != ownEmail())
        store().setValue(QStringLiteral("ownEmail"), addresses->join(QStringLiteral(", ")));
    // Who the user is changes who the meetings are with.
    MeetingPrep::shared().refresh();
    return true;
}

void SettingsForm::openCalendarFolder()
{
    open(CalendarSetup::shared().root());
}

// --- Schedules -------------------------------------------------------------------

bool SettingsForm::remindersEnabled() const
{
    return store().flag(QStringLiteral("promiseRemindersEnabled"));
}

void SettingsForm::setRemindersEnabled(bool on)
{
    store().setValue(QStringLiteral("promiseRemindersEnabled"), on);
}

int SettingsForm::remindersMinute() const
{
    return store().integer(QStringLiteral("promiseRemindersMinute"));
}

// The minute is stored as given. A value outside one day is wrapped only when hourOf() and
// minuteOf() show it.
void SettingsForm::setRemindersMinute(int minute)
{
    store().setValue(QStringLiteral("promiseRemindersMinute"), minute);
}

bool SettingsForm::sessionsEnabled() const
{
    return store().flag(QStringLiteral("claudeSessionsEnabled"));
}

// The setting is written first, so the import started here already finds it on. Turning it off
// starts nothing and does not stop an import under way.
void SettingsForm::setSessionsEnabled(bool on)
{
    store().setValue(QStringLiteral("claudeSessionsEnabled"), on);
    if (on)
        readChatsNow();
}

bool SettingsForm::importing() const
{
    return SessionImporter::shared().isRunning();
}

// Empty until a first import is known. The moment is turned into local time before its clock time
// is taken, in the short format of the user's locale.
QString SettingsForm::lastRead() const
{
    const auto last = SessionImporter::shared().lastImport();
    if (!last)
        return {};
    return QStringLiteral("Last read ") + QLocale().toString(last->toLocalTime().time(), QLocale::ShortFormat);
}

bool SettingsForm::ideasEnabled() const
{
    return store().flag(QStringLiteral("dailyIdeasEnabled"));
}

void SettingsForm::setIdeasEnabled(bool on)
{
    store().setValue(QStringLiteral("dailyIdeasEnabled"), on);
}

int SettingsForm::ideasMinute() const
{
    return store().integer(QStringLiteral("dailyIdeasMinute"));
}

void SettingsForm::setIdeasMinute(int minute)
{
    store().setValue(QStringLiteral("dailyIdeasMinute"), minute);
}

bool SettingsForm::findingIdeas() const
{
    return DailyIdeas::shared().isRunning();
}

// Together with minuteOf() this splits a stored minute for the time fields: 1110 gives 18 here and
// 30 there, and minuteFor(18, 30) makes 1110 again.
int SettingsForm::hourOf(int minute) const
{
    return MinuteOfDay::shown(minute).hour();
}

int SettingsForm::minuteOf(int minute) const
{
    return MinuteOfDay::shown(minute).minute();
}

// An hour or minute out of range makes an invalid QTime, which comes back as 0, that is midnight.
int SettingsForm::minuteFor(int hour, int minute) const
{
    return MinuteOfDay::stored(QTime(hour, minute));
}

void SettingsForm::remindNow()
{
    PromiseReminder::shared().remindNow();
}

void SettingsForm::readChatsNow()
{
    SessionImporter::shared().importNow(false, std::nullopt, true);
}

void SettingsForm::findIdeasNow()
{
    DailyIdeas::shared().run(QDateTime::currentDateTime(), true);
}

// --- Connected apps and engines ---------------------------------------------------

QVariantMap SettingsForm::connectorRow(const Connector &connector, bool checking)
{
    QString status, tone;
    // Has no default case: a status added without a branch here would give a row with empty text
    // and tone, and a compiler can warn about it.
    switch (connector.status) {
    case Connector::Status::unknown:
        // Only an unknown status shows that a check is running. A status known from before stays
        // on screen while it is checked again.
        status = checking ? QStringLiteral("Checking…") : QStringLiteral("Unknown");
        tone = QStringLiteral("dim");
        break;
    case Connector::Status::connected:
        status = QStringLiteral("Ready");
        tone = QStringLiteral("ready");
        break;
    case Connector::Status::needsLogin:
        status = QStringLiteral("Log in with \"claude\" → /mcp");
        tone = QStringLiteral("warn");
        break;
    case Connector::Status::failed:
        status = QStringLiteral("Not working");
        tone = QStringLiteral("warn");
        break;
    }
    return {{QStringLiteral("app"), connector.app},
            {QStringLiteral("icon"), connector.icon},
            {QStringLiteral("status"), status},
            {QStringLiteral("tone"), tone}};
}

QVariantList SettingsForm::connectors() const
{
    QVariantList rows;
    const auto &catalog = Connectors::shared();
    for (const Connector &c : catalog.all())
        rows << connectorRow(c, catalog.checking());
    return rows;
}

QString SettingsForm::engineText(const Engine &engine)
{
    return engine.name + QStringLiteral(" — ") + engine.description;
}

QVariantList SettingsForm::engines() const
{
    QVariantList rows;
    for (const Engine &e : ContextLibrary::shared().engines())
        rows << QVariantMap{{QStringLiteral("icon"), e.icon}, {QStringLiteral("text"), engineText(e)}};
    return rows;
}

QStringList SettingsForm::engineWarnings() const
{
    return ContextLibrary::shared().engineWarnings();
}

void SettingsForm::openEnginesFolder()
{
    open(ContextLibrary::shared().root() + QStringLiteral("/engines/"));
}

// --- Slides ------------------------------------------------------------------------

QString SettingsForm::slideStyle() const
{
    return store().string(QStringLiteral("slideStyle"));
}

// "dim" is offered by groundChoices() for "tweet" only. Going from there to "bold" would leave a
// ground that matches no row, so it becomes "black"; "white" and "black" exist in both styles and
// are kept.
void SettingsForm::setSlideStyle(const QString &style)
{
    store().setValue(QStringLiteral("slideStyle"), style);
    if (style == QLatin1String("bold") && slideGround() == QLatin1String("dim"))
        store().setValue(QStringLiteral("slideGround"), QStringLiteral("black"));
}

QString SettingsForm::slideGround() const
{
    return store().string(QStringLiteral("slideGround"));
}

void SettingsForm::setSlideGround(const QString &ground)
{
    store().setValue(QStringLiteral("slideGround"), ground);
}

QString SettingsForm::slideName() const
{
    return store().string(QStringLiteral("slideName"));
}

void SettingsForm::setSlideName(const QString &name)
{
    store().setValue(QStringLiteral("slideName"), name);
}

QString SettingsForm::slideHandle() const
{
    return store().string(QStringLiteral("slideHandle"));
}

void SettingsForm::setSlideHandle(const QString &handle)
{
    store().setValue(QStringLiteral("slideHandle"), handle);
}

bool SettingsForm::slideVerified() const
{
    return store().flag(QStringLiteral("slideVerified"));
}

void SettingsForm::setSlideVerified(bool on)
{
    store().setValue(QStringLiteral("slideVerified"), on);
}

// "Light" and "White" are two titles for the same stored value "white", so changing the style
// keeps that choice and only renames it.
QVariantList SettingsForm::groundChoices() const
{
    const auto choice = [](const QString &title, const QString &value) {
        return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("value"), value}};
    };
    if (slideStyle() == QLatin1String("tweet"))
        return {choice("Light", "white"), choice("Dim", "dim"), choice("Black", "black")};
    return {choice("White", "white"), choice("Black", "black")};
}

QString SettingsForm::fullUserName() const
{
    return Slides::fullUserName();
}

QString SettingsForm::slideLook() const
{
    return Slides::style();
}

// --- Your library ---------------------------------------------------------------------

QString SettingsForm::keptText(const CaptureList &captures, const QString &size)
{
    // Prep captures count neither as notes nor for the date. Three captures, one of them prep,
    // with the size "4.0 MB" give "2 notes · 4.0 MB · since" and the day of the older note. An
    // empty list with no size gives just "0 notes".
    int count = 0;
    std::optional<QDateTime> first;
    for (const CaptureRecord &r : captures) {
        if (r.meta.kind == CaptureKind::prep)
            continue;
        ++count;
        first = r.meta.startedAt;  // newest first: the last one counted is the oldest
    }
    QStringList parts{QString::number(count) + QStringLiteral(" notes")};
    if (!size.isEmpty())
        parts << size;
    if (first)
        parts << QStringLiteral("since ") + QLocale().toString(first->toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
    return parts.join(QStringLiteral(" · "));
}

// Adds up file lengths, hidden and system files included, which can differ from the space taken on
// disk. Linked folders are not entered, as the iterator is not told to follow links. A folder that
// does not exist gives 0. It touches no member, so appeared() can run it on a worker.
qint64 SettingsForm::folderSize(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Called when the captures change and when a new size arrives, each time with the last known value
// of the other. The work gets its own copies of the captures and the size, so it reads nothing
// from the form while it runs.
void SettingsForm::refreshKept()
{
    keepNewest(
        this, keptGeneration_, kept_,
        [captures = ContextLibrary::shared().captures(), size = size_] { return keptText(captures, size); },
        [this] { emit libraryChanged(); });
}

QString SettingsForm::libraryRoot() const
{
    return ContextLibrary::shared().root();
}

void SettingsForm::openLibrary()
{
    open(libraryRoot());
}

void SettingsForm::runSetupAgain()
{
    if (runSetup)
        runSetup();
}

// Asks for everything that may have changed outside the app while the page was away: the setup
// checks, the connectors and the size of the library folder.
void SettingsForm::appeared()
{
    SetupChecks::shared().refresh();
    Connectors::shared().refresh();
    // The folder is walked off the main thread; the newest walk is shown.
    const quint64 run = ++sizeRun_;
    // Read here, on the calling thread, so that the worker needs only its copy of the path and not
    // the library object.
    const QString root = libraryRoot();
    QPointer<SettingsForm> self(this);
    Workers::pool()->start([self, run, root] {
        const qint64 bytes = folderSize(root);
        // The call is addressed to the application, not to the form, which may be gone when the
        // walk ends. The worker only passes the guarded pointer along; it is tested on the main
        // thread.
        QMetaObject::invokeMethod(
            qApp, [self, run, bytes] {
                // Drops the answer of a form that is gone or of a walk that has been overtaken: if
                // run 4 ends after run 5 has started, its size is ignored, even if run 5 is still
                // counting.
                if (!self || run != self->sizeRun_)
                    return;
                // SI units count in thousands, with one decimal: 1500000 bytes read as 1.5 MB,
                // with the decimal sign of the locale. The size is part of the kept text, so that
                // has to be built again.
                self->size_ = QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
                self->refreshKept();
            },
            Qt::QueuedConnection);
    });
}
