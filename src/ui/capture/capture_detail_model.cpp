/*
 * Backs the capture page by looking its record up in the shared library on each read, so the
 * getters hold no copy that could go stale. One signal, changed, drives the rest: it starts a new
 * read of the chats and announces the subtitle, which is announced again when the chat rows
 * arrive. Chat rows are built away from the page, so two folder names track which capture was
 * asked for and which one the rows belong to. Clipboard, notices and the live capture are reached
 * through hooks that are tested before use.
 */
#include "ui/capture/capture_detail_model.h"

#include "library/context_library.h"
#include "library/media_file.h"
#include "library/text_utils.h"
#include "ui/capture/capture_dates.h"
#include "ui/capture/session_chats.h"
#include "ui/kit/file_reveal.h"
#include "ui/kit/markdown_inline.h"

#include <QImageReader>
#include <QSet>
#include <QUrl>

namespace {

const QString separator = QStringLiteral(" \u00b7 ");

// The models alive now, as plain pointers that this list does not own. The constructor adds each
// one and the destructor removes it, so recordingChanged can reach every page.
QList<CaptureDetailModel *> &liveModels()
{
    static QList<CaptureDetailModel *> models;
    return models;
}

} // namespace

// One set of hooks for the whole process, made on first use. Callers look at it anew each time, so
// hooks assigned after a model was built still take effect.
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
    // The chats are asked for again on every change, whether it comes from the library, the
    // recording or a new id.
    connect(this, &CaptureDetailModel::changed, this, &CaptureDetailModel::refreshChats);
    connect(this, &CaptureDetailModel::changed, this, &CaptureDetailModel::subtitleChanged);
    // Only the newest refresh is taken in: the rows are those of the folder last asked for.
    connect(&chatRows_, &KeyedRowsModel::refreshed, this, [this] {
        // Remembers whose rows are now held. Without it the subtitle could count the chats of the
        // capture shown before.
        chatsFolder_ = chatsAsked_;
        emit subtitleChanged();
    });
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
    // The id must be stored before the signal goes out, since the getters that run in answer look
    // the record up by it. An empty id passes an empty list to the library.
    captureID_ = id;
    // Its title follows meta.json as another program writes it.
    ContextLibrary::shared().showCaptures(this, id.isEmpty() ? QStringList() : QStringList{id});
    emit changed();
}

std::optional<CaptureRecord> CaptureDetailModel::record() const
{
    if (captureID_.isEmpty())
        return std::nullopt;
    // The result is a copy, so a caller may change it without touching what the library holds. It
    // is empty when the id is unknown.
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
    // A page without an id is not live, even if the hook were to return an empty name.
    return id && !captureID_.isEmpty() && *id == captureID_;
}

QString CaptureDetailModel::subtitle() const
{
    const auto found = record();
    if (!found)
        return {};
    std::optional<QList<KeyedRowsModel::Row>> chats;
    // Rows count only when they belong to this record's folder. Just after a switch the folders
    // differ, so the subtitle gets no rows and shows the date alone until the new ones arrive.
    if (chatRows_.ready() && chatsFolder_ == found->folder)
        chats = chatRows_.rows();
    return subtitle(*found, live(), chats);
}

QString CaptureDetailModel::subtitle(const CaptureRecord &record, bool live,
                                     const std::optional<QList<KeyedRowsModel::Row>> &chatRows)
{
    const CaptureMeta &meta = record.meta;
    if (meta.kind == CaptureKind::screenshot)
        return CaptureDates::monthDayTime(meta.startedAt) + QStringLiteral(" \u00b7 Screenshot");
    if (meta.kind == CaptureKind::session) {
        if (!chatRows)
            return CaptureDates::monthDay(meta.startedAt);  // the counts come with the chats
        qsizetype requests = 0;
        qsizetype chats = 0;
        // The conditional picks which counter to raise. Two chats with three requests and one
        // request make six rows, which gives 4 requests and 2 chats.
        for (const KeyedRowsModel::Row &row : *chatRows)
            (row.values.value(QStringLiteral("kind")) == QStringLiteral("chat") ? chats : requests) += 1;
        return QStringList{CaptureDates::monthDay(meta.startedAt),
                           requests == 1 ? QStringLiteral("1 request") : QString::number(requests) + QStringLiteral(" requests"),
                           chats == 1 ? QStringLiteral("1 Claude Code chat")
                                      : QString::number(chats) + QStringLiteral(" Claude Code chats")}
            .join(separator);
    }
    const QString sources = meta.sources.contains(QStringLiteral("system")) ? QStringLiteral("Mic + system audio")
                                                                           : QStringLiteral("Mic only");
    // Comes before the date and length are added, so a running capture shows its sources and state
    // but neither of those.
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
    // A file that cannot be read gives the same words as a capture without a folder.
    return TextUtils::readUtf8(folder() + QStringLiteral("/screen.md")).value_or(QStringLiteral("No text found."));
}

QList<KeyedRowsModel::Row> CaptureDetailModel::chatRows(const QString &folder)
{
    QList<KeyedRowsModel::Row> rows;
    for (const SessionLog::Group &group : SessionLog::grouped(SessionChats::entries(folder))) {
        // The prefixes keep row keys apart when a session and a request share the same id. "first"
        // is worked out before the row is appended, so it is true for the very first header and
        // false for later ones.
        rows.append({QStringLiteral("chat:") + group.session,
                     {{QStringLiteral("kind"), QStringLiteral("chat")},
                      {QStringLiteral("session"), group.session},
                      {QStringLiteral("title"), group.title},
                      {QStringLiteral("first"), rows.isEmpty()}}});
        for (const SessionEntry &entry : group.entries) {
            // The reply is turned into rich text here, so that work is done with the read and not
            // when the row is drawn.
            rows.append({QStringLiteral("request:") + entry.id,
                         {{QStringLiteral("kind"), QStringLiteral("request")},
                          {QStringLiteral("id"), entry.id},
                          {QStringLiteral("time"), CaptureDates::shortTime(entry.time)},
                          {QStringLiteral("prompt"), entry.prompt},
                          {QStringLiteral("reply"), MarkdownInline::toRichText(MarkdownInline::parse(entry.reply))},
                          {QStringLiteral("hasReply"), !entry.reply.isEmpty()}}});
        }
    }
    return rows;
}

void CaptureDetailModel::refreshChats()
{
    // Only an imported-chat capture has chats.
    const auto found = record();
    // For other kinds the folder is empty, and the refresh then yields an empty list, which clears
    // rows left from an earlier capture.
    const QString from = found && found->meta.kind == CaptureKind::session ? found->folder : QString();
    chatsAsked_ = from;
    // The folder is captured by value because the read may run after the page has moved to another
    // capture. It must not touch members of the model.
    chatRows_.refresh([from] { return from.isEmpty() ? QList<KeyedRowsModel::Row>() : chatRows(from); });
}

bool CaptureDetailModel::saveTitle(const QString &text)
{
    const QString title = TextUtils::trimSpacesAndTabs(text);
    if (title.isEmpty())
        return false;
    auto found = record();
    if (!found)
        return false;
    // An unchanged title counts as stored and starts no write.
    if (found->meta.title == title)
        return true;
    // Only the local copy changes here, so storedTitle keeps giving the old title for now.
    found->meta.title = title;
    // The stored title changes once meta.json holds it; a failure is told
    // beside the field.
    ContextLibrary::shared().saveWhenWritten(*found, this, [this](bool ok, const QString &error) {
        const QString message = ok ? QString() : QStringLiteral("The title could not be saved: ") + error;
        // The signal goes out only when the message differs. A save that succeeds after a failure
        // clears the old message this way.
        if (message != saveError_) {
            saveError_ = message;
            emit saveErrorChanged();
        }
    });
    return true;
}

void CaptureDetailModel::openImage() const
{
    if (!folder().isEmpty())
        FileReveal::open(folder() + QStringLiteral("/screen.png"));
}

void CaptureDetailModel::copyResumeCommand(const QString &session) const
{
    // The chats are read from the folder again, so the command does not depend on the rows having
    // arrived. An unknown session copies nothing and shows no notice.
    for (const SessionLog::Group &group : SessionLog::grouped(SessionChats::entries(folder()))) {
        if (group.session != session)
            continue;
        const auto &hooks = CapturePageHooks::shared();
        // The command is built from the folder of the chat's first entry, together with the
        // session id.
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
