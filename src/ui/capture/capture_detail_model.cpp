#include "ui/capture/capture_pages.h"

#include "library/app_log.h"
#include "library/context_library.h"
#include "library/line_breaks.h"
#include "library/media_file.h"
#include "library/text_utils.h"
#include "ui/kit/file_reveal.h"
#include "ui/kit/markdown_inline.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

namespace {

const QString separator = QStringLiteral(" \u00b7 ");

// The date in the locale's best pattern for an ICU skeleton, in the
// process's time zone. Finding the pattern is slow (a list of fifty dates
// took a frame and more), so each thread keeps the formatter of every
// locale, skeleton and zone it used.
QString formatSkeleton(const QDateTime &at, const char *skeleton, const QLocale &locale)
{
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    const QByteArray localeName = locale.name().toUtf8();
    const QByteArray key = localeName + '|' + skeleton + '|' + zone;
    thread_local QHash<QByteArray, std::shared_ptr<icu::SimpleDateFormat>> formats;
    std::shared_ptr<icu::SimpleDateFormat> format = formats.value(key);
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale icuLocale(localeName.constData());
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        if (U_FAILURE(status))
            return QLocale(locale).toString(at.toLocalTime(), QStringLiteral("MMM d"));
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        auto made = std::make_shared<icu::SimpleDateFormat>(pattern, icuLocale, status);
        if (U_FAILURE(status))
            return QLocale(locale).toString(at.toLocalTime(), QStringLiteral("MMM d"));
        made->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
        format = std::move(made);
        formats.insert(key, format);
    }
    icu::UnicodeString out;
    format->format(UDate(at.toMSecsSinceEpoch()), out);
    std::string utf8;
    out.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

// A word the shell takes as it is: letters, digits, ".", "_" and "-".
bool isPlainWord(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                           || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!plain)
            return false;
    }
    return true;
}

QString shellQuoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QList<CaptureDetailModel *> &liveModels()
{
    static QList<CaptureDetailModel *> models;
    return models;
}

} // namespace

// --- Dates -----------------------------------------------------------------------

QString CaptureDates::monthDay(const QDateTime &at, const QLocale &locale)
{
    return formatSkeleton(at, "MMMd", locale);
}

QString CaptureDates::monthDayTime(const QDateTime &at, const QLocale &locale)
{
    return formatSkeleton(at, "MMMdjmm", locale);
}

QString CaptureDates::weekdayMonthDayTime(const QDateTime &at, const QLocale &locale)
{
    return formatSkeleton(at, "EEEMMMdjmm", locale);
}

QString CaptureDates::shortTime(const QDateTime &at, const QLocale &locale)
{
    return locale.toString(at.toLocalTime().time(), QLocale::ShortFormat);
}

qint64 CaptureDates::minutes(const QDateTime &start, const QDateTime &end)
{
    const double seconds = double(start.msecsTo(end)) / 1000.0;
    const auto rounded = qint64(std::round(seconds / 60.0));  // halves away from zero
    return std::max<qint64>(1, rounded);
}

QString CaptureRow::detail(const CaptureRecord &record, const QDateTime &now)
{
    const QDate day = record.meta.startedAt.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    QString text;
    if (day == today)
        text = CaptureDates::shortTime(record.meta.startedAt);
    else if (day == today.addDays(-1))
        text = QStringLiteral("Yesterday");
    else
        text = CaptureDates::monthDay(record.meta.startedAt);
    const CaptureKind kind = record.meta.kind;
    if (record.meta.endedAt && kind != CaptureKind::screenshot && kind != CaptureKind::prep && kind != CaptureKind::session)
        text += separator + QString::number(CaptureDates::minutes(record.meta.startedAt, *record.meta.endedAt))
                + QLatin1Char('m');
    return text;
}

// --- Icons -----------------------------------------------------------------------

std::optional<AppIcon::Source> CaptureIcons::appIcon(const CaptureMeta &meta)
{
    switch (meta.kind) {
    case CaptureKind::meeting:
        if (const auto app = AppIcons::meeting(meta.callApp, meta.callAppBundleID))
            return app;
        return AppIcon::Source::app(meta.eventID ? QStringLiteral("Calendar") : QStringLiteral("Notes"));
    case CaptureKind::thought:
        return AppIcon::Source::app(QStringLiteral("Notes"));
    case CaptureKind::prep:
        return AppIcon::Source::app(QStringLiteral("Calendar"));
    case CaptureKind::screenshot:
    case CaptureKind::selection:
    case CaptureKind::clipboard:
    case CaptureKind::session:
        return std::nullopt;
    }
    return std::nullopt;
}

AppIcon::Source CaptureIcons::appIcon(const PrepEvent &event)
{
    return AppIcons::forEvent(event);
}

// --- Imported chats ----------------------------------------------------------------

QList<SessionEntry> SessionChats::entries(const QString &folder)
{
    return SessionLog::entries(folder);
}

QString SessionChats::resumeCommand(const QString &folder, const QString &session)
{
    // The session id comes from imported logs: quoted unless it is a plain word.
    const QString id = isPlainWord(session) ? session : shellQuoted(session);
    return QStringLiteral("cd ") + shellQuoted(folder) + QStringLiteral(" && claude --resume ") + id;
}

// --- Capture page --------------------------------------------------------------------

CapturePageHooks &CapturePageHooks::shared()
{
    static CapturePageHooks hooks;
    return hooks;
}

const QString CaptureDetailModel::consentLine = QStringLiteral(
    "Heads up: I'm taking notes with Corvalint Bar so I can stay present. The recording stays on my computer.");

CaptureDetailModel::CaptureDetailModel(QObject *parent)
    : QObject(parent)
{
    connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, this, &CaptureDetailModel::changed);
    liveModels().append(this);
}

CaptureDetailModel::~CaptureDetailModel()
{
    // A page left behind must not be told of the next recording.
    liveModels().removeOne(this);
}

void CaptureDetailModel::recordingChanged()
{
    for (CaptureDetailModel *model : liveModels())
        emit model->changed();
}

void CaptureDetailModel::setCaptureID(const QString &id)
{
    if (id == captureID_)
        return;
    captureID_ = id;
    // Its title follows meta.json as another program writes it.
    ContextLibrary::shared().showCaptures(this, id.isEmpty() ? QStringList() : QStringList{id});
    emit changed();
}

std::optional<CaptureRecord> CaptureDetailModel::record() const
{
    if (captureID_.isEmpty())
        return std::nullopt;
    return ContextLibrary::shared().record(captureID_);
}

QString CaptureDetailModel::kind() const
{
    const auto found = record();
    return found ? CaptureKinds::raw(found->meta.kind) : QString();
}

QString CaptureDetailModel::storedTitle() const
{
    const auto found = record();
    return found ? found->meta.title : QString();
}

QString CaptureDetailModel::firstTab() const
{
    const auto found = record();
    if (found && found->meta.kind == CaptureKind::screenshot)
        return QStringLiteral("Screenshot");
    if (found && found->meta.kind == CaptureKind::session)
        return QStringLiteral("Chats");
    return QStringLiteral("Transcript");
}

bool CaptureDetailModel::live() const
{
    const auto &hook = CapturePageHooks::shared().liveCaptureID;
    const auto id = hook ? hook() : std::nullopt;
    return id && !captureID_.isEmpty() && *id == captureID_;
}

QString CaptureDetailModel::subtitle() const
{
    const auto found = record();
    return found ? subtitle(*found, live()) : QString();
}

QString CaptureDetailModel::subtitle(const CaptureRecord &record, bool live)
{
    const CaptureMeta &meta = record.meta;
    if (meta.kind == CaptureKind::screenshot)
        return CaptureDates::monthDayTime(meta.startedAt) + QStringLiteral(" \u00b7 Screenshot");
    if (meta.kind == CaptureKind::session) {
        const QList<SessionEntry> entries = SessionChats::entries(record.folder);
        QSet<QString> sessions;
        for (const SessionEntry &entry : entries)
            sessions.insert(entry.session);
        const auto requests = entries.size();
        const auto chats = sessions.size();
        return QStringList{CaptureDates::monthDay(meta.startedAt),
                           requests == 1 ? QStringLiteral("1 request") : QString::number(requests) + QStringLiteral(" requests"),
                           chats == 1 ? QStringLiteral("1 Claude Code chat")
                                      : QString::number(chats) + QStringLiteral(" Claude Code chats")}
            .join(separator);
    }
    const QString sources = meta.sources.contains(QStringLiteral("system")) ? QStringLiteral("Mic + system audio")
                                                                           : QStringLiteral("Mic only");
    if (live)
        return sources + QStringLiteral(" \u00b7 Transcribing on this computer");
    QStringList parts{CaptureDates::monthDay(meta.startedAt)};
    if (meta.endedAt)
        parts << QString::number(CaptureDates::minutes(meta.startedAt, *meta.endedAt)) + QStringLiteral(" min");
    parts << sources;
    return parts.join(separator);
}

QString CaptureDetailModel::folder() const
{
    const auto found = record();
    return found ? found->folder : QString();
}

QString CaptureDetailModel::screenImage() const
{
    const QString path = folder() + QStringLiteral("/screen.png");
    // reads: after isRegularFile
    if (folder().isEmpty() || !TextUtils::isRegularFile(path) || !QImageReader(path).canRead())
        return {};
    return QUrl::fromLocalFile(path).toString();
}

QString CaptureDetailModel::screenText() const
{
    if (folder().isEmpty())
        return QStringLiteral("No text found.");
    return TextUtils::readUtf8(folder() + QStringLiteral("/screen.md")).value_or(QStringLiteral("No text found."));
}

QVariantList CaptureDetailModel::chats() const
{
    QVariantList groups;
    if (folder().isEmpty())
        return groups;
    for (const SessionLog::Group &group : SessionLog::grouped(SessionChats::entries(folder()))) {
        QVariantList rows;
        for (const SessionEntry &entry : group.entries) {
            rows.append(QVariantMap{
                {QStringLiteral("id"), entry.id},
                {QStringLiteral("time"), CaptureDates::shortTime(entry.time)},
                {QStringLiteral("prompt"), entry.prompt},
                {QStringLiteral("reply"), MarkdownInline::toRichText(MarkdownInline::parse(entry.reply))},
                {QStringLiteral("hasReply"), !entry.reply.isEmpty()},
            });
        }
        groups.append(QVariantMap{{QStringLiteral("session"), group.session},
                                  {QStringLiteral("title"), group.title},
                                  {QStringLiteral("entries"), rows}});
    }
    return groups;
}

bool CaptureDetailModel::saveTitle(const QString &text)
{
    const QString title = TextUtils::trimSpacesAndTabs(text);
    if (title.isEmpty())
        return false;
    auto found = record();
    if (!found)
        return false;
    if (found->meta.title == title)
        return true;
    found->meta.title = title;
    QString error;
    const bool saved = ContextLibrary::shared().save(*found, &error);
    const QString message = saved ? QString() : QStringLiteral("The title could not be saved: ") + error;
    if (message != saveError_) {
        saveError_ = message;
        emit saveErrorChanged();
    }
    return saved;
}

void CaptureDetailModel::openImage() const
{
    if (!folder().isEmpty())
        FileReveal::open(folder() + QStringLiteral("/screen.png"));
}

void CaptureDetailModel::copyResumeCommand(const QString &session) const
{
    for (const SessionLog::Group &group : SessionLog::grouped(SessionChats::entries(folder()))) {
        if (group.session != session)
            continue;
        const auto &hooks = CapturePageHooks::shared();
        if (hooks.copy)
            hooks.copy(SessionChats::resumeCommand(group.entries.first().folder, group.session));
        if (hooks.showNotice)
            hooks.showNotice(QStringLiteral("Copied. Paste it in a terminal."));
        return;
    }
}

void CaptureDetailModel::copyConsentLine() const
{
    const auto &hooks = CapturePageHooks::shared();
    if (hooks.copy)
        hooks.copy(consentLine);
}

// --- Notes column -------------------------------------------------------------------

const QString NotesColumnModel::savedLine = QStringLiteral("Saved as you type");
const QString NotesColumnModel::failedLine = QStringLiteral("Not saved: the notes file could not be written");
const QString NotesColumnModel::unreadableNotice =
    QStringLiteral("notes.md could not be read as text, so it is left as it is");

NotesColumnModel::NotesColumnModel(QObject *parent)
    : QObject(parent)
{
}

void NotesColumnModel::setFolder(const QString &folder)
{
    if (folder == folder_)
        return;
    folder_ = folder;
    emit folderChanged();
}

void NotesColumnModel::load()
{
    const QString path = folder_ + QStringLiteral("/notes.md");
    const auto notes = folder_.isEmpty() ? std::nullopt : ContextLibrary::readNotes(folder_);
    // A file that is there but not readable as UTF-8 is kept as it is.
    const bool unreadable = !notes && !folder_.isEmpty() && QFileInfo::exists(path);
    if (unreadable)
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("notes"),
                      QStringLiteral("Cannot read %1 as UTF-8 text; leaving it untouched").arg(path));
    fileText_ = notes.value_or(QString());
    text_ = LineBreaks::toLf(fileText_);
    readOnly_ = unreadable;
    loaded_ = true;
    emit textLoaded();
    emit stateChanged();
}

void NotesColumnModel::edit(const QString &text)
{
    if (!loaded_ || readOnly_ || folder_.isEmpty() || text == text_)
        return;
    text_ = text;
    const QString path = folder_ + QStringLiteral("/notes.md");
    QString error;
    // Typed lines get the breaks the file was written with.
    const QString kept = LineBreaks::carried(fileText_, text);
    const bool written = TextUtils::writeAtomically(path, kept.toUtf8(), &error);
    if (written)
        fileText_ = kept;
    // Once when saving starts to fail, not at every keystroke while it does.
    if (!written && !failed_)
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("notes"),
                      QStringLiteral("Cannot write %1: %2").arg(path, error));
    if (written == failed_) {
        failed_ = !written;
        emit stateChanged();
    }
}
