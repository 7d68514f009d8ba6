/*
 * Keeps the typed notes of a capture in step with its notes.md. Typing goes through setText to
 * save, which queues a whole-file write; the writer's completion callback then updates the saved,
 * failed and unreadable states. Changes on disk come the other way, through refresh, which loads
 * them into the text without saving them again. The loading_ flag tells the two directions apart,
 * and writing_ counts writes still on their way, so a refresh cannot replace newer text. Drafts
 * live in a process-wide table keyed by folder name.
 */
#include "ui/notes/note_draft.h"

#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/line_breaks.h"
#include "library/media_file.h"
#include "library/text_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <memory>

namespace {

std::function<QDateTime()> &draftClock()
{
    static std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    return now;
}

// Owns the drafts: they have no parent and are deleted only by forgetAll.
QHash<QString, NoteDraft *> &open()
{
    static QHash<QString, NoteDraft *> drafts;
    return drafts;
}

QString folderName(const CaptureRecord &record)
{
    // The last path component alone is the key, so the folder path must not end in a slash, which
    // would give an empty name.
    return QFileInfo(record.folder).fileName();
}

} // namespace

NoteDraft *NoteDraft::of(const CaptureRecord &record)
{
    const QString key = folderName(record);
    if (NoteDraft *draft = open().value(key)) {
        // A folder name is reused when a capture was trashed and another one
        // started in the same minute: that capture's notes are its own file,
        // never the text typed for the one before.
        if (draft->record_.meta.startedAt.toSecsSinceEpoch() != record.meta.startedAt.toSecsSinceEpoch())
            draft->takeOver(record);
        return draft;
    }
    auto *draft = new NoteDraft(record);
    open().insert(key, draft);
    return draft;
}

void NoteDraft::setClock(std::function<QDateTime()> now)
{
    // An empty function restores the system clock.
    draftClock() = now ? std::move(now) : [] { return QDateTime::currentDateTime(); };
}

void NoteDraft::forgetAll()
{
    // Order matters: pending writes finish first, then posted events are delivered while the
    // drafts still exist. Deleting first would drop events addressed to them.
    for (NoteDraft *draft : std::as_const(open()))
        BackgroundWriter::shared().waitFor(draft->path());
    QCoreApplication::sendPostedEvents();
    qDeleteAll(open());
    open().clear();
}

NoteDraft::NoteDraft(const CaptureRecord &record)
    : record_(record)
{
    // Fills the members directly rather than through setText, so opening a capture neither signals
    // nor writes the file.
    if (const auto text = ContextLibrary::readNotes(record_.folder)) {
        fileText_ = *text;
        text_ = LineBreaks::toLf(*text);
    } else {
        // No text has two causes: a missing file is an ordinary empty start, while a file that
        // exists but gave no text is marked unreadable.
        setUnreadable(QFileInfo(path()).isFile());
    }
    // notes.md written by another program while a view shows the capture.
    connect(&ContextLibrary::shared(), &ContextLibrary::captureFilesChanged, this, [this](const QString &id) {
        if (id == record_.id())
            refresh();
    });
}

void NoteDraft::takeOver(const CaptureRecord &record)
{
    // The same object stays in place, as views may hold it.
    record_ = record;
    // An invalid time lets refresh skip its two-second wait, as nobody has typed for this capture
    // yet.
    edited_ = QDateTime();
    setUnreadable(false);
    if (!keptAside_.isEmpty()) {
        keptAside_.clear();
        emit noticeChanged();
    }
    setSaveFailed(false);
    if (saved_) {
        saved_ = false;
        emit savedChanged();
    }
    const auto text = ContextLibrary::readNotes(record_.folder);
    if (!text)
        setUnreadable(QFileInfo(path()).isFile());
    fileText_ = text.value_or(QString());
    // Lets setText signal the views without writing the text just read back to disk.
    loading_ = true;
    setText(LineBreaks::toLf(fileText_));
    loading_ = false;
}

QString NoteDraft::path() const
{
    return QDir(record_.folder).filePath(QStringLiteral("notes.md"));
}

void NoteDraft::setText(const QString &text)
{
    // Stops a view that echoes the text back from causing another signal and another write.
    if (text == text_)
        return;
    text_ = text;
    emit textChanged();
    if (loading_)
        return;
    save();
}

void NoteDraft::save()
{
    // Typed lines get the breaks the file was written with.
    const QString written = LineBreaks::carried(fileText_, text_);
    // Updated before the write is done, so the next keystroke takes its breaks from this version.
    fileText_ = written;
    edited_ = draftClock()();
    // Paired with the decrement in the callback, which runs for failures too; a missed one would
    // block refresh for good.
    ++writing_;
    const QString file = path();
    // Bytes we could not show are kept beside the notes, never overwritten:
    // moved aside in the write's turn, before it.
    const QString aside = !unreadableFile_ ? QString()
                                           : file + QStringLiteral(".bad-")
            + QLocale::c().toString(draftClock()(), QStringLiteral("yyyyMMdd-HHmmss"));
    // Shared by the queued write, which fills it in, and the callback, which reads it after this
    // method has returned.
    auto keptAs = std::make_shared<QString>();
    BackgroundWriter::Done done = [this, file, keptAs](bool ok, const QString &error) {
        --writing_;
        // Handled before the result is checked: the move may have worked although the write after
        // it failed, and the user still needs the new name.
        if (!keptAs->isEmpty()) {
            keptAside_ = *keptAs;
            AppLog::write(QStringLiteral("WARN"), QStringLiteral("notes"),
                          QStringLiteral("notes.md was not UTF-8; kept its bytes as ") + *keptAs);
            emit noticeChanged();
        }
        if (!ok) {
            // Logged once per run of failures, not for every keystroke.
            if (!saveFailed_)
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("notes"),
                              QStringLiteral("could not save ") + file + QStringLiteral(": ") + error);
            setSaveFailed(true);
            return;
        }
        // Cleared only on success, so after a failed write the next save still checks for bytes to
        // move aside.
        setUnreadable(false);
        setSaveFailed(false);
        if (!saved_) {
            saved_ = true;
            emit savedChanged();
        }
    };
    if (aside.isEmpty()) {
        // Plain bytes: readers of the notes see them while they are queued.
        BackgroundWriter::shared().write(file, written.toUtf8(), this, std::move(done));
        return;
    }
    BackgroundWriter::shared().update(
        file,
        [file, aside, keptAs, bytes = written.toUtf8()](const BackgroundWriter::Disk &write, QString *error) {
            // Only bytes that are not text: the draft's own writes are.
            if (QFileInfo::exists(file) && !TextUtils::readUtf8(file)) {
                // Gives up before writing when the move fails, since the write would replace the
                // only copy.
                if (!TextUtils::moveFile(file, aside)) {
                    *error = QStringLiteral("the unreadable file could not be kept aside");
                    return false;
                }
                *keptAs = aside;
            }
            return write(file, bytes, error);
        },
        this, std::move(done));
}

void NoteDraft::setSaveFailed(bool failed)
{
    if (failed == saveFailed_)
        return;
    saveFailed_ = failed;
    emit saveFailedChanged();
    emit noticeChanged();
}

void NoteDraft::setUnreadable(bool unreadable)
{
    if (unreadable == unreadableFile_)
        return;
    unreadableFile_ = unreadable;
    emit noticeChanged();
}

QString NoteDraft::notice() const
{
    if (saveFailed_)
        return QStringLiteral("Couldn't save notes.md. Your text is kept here; copy it somewhere safe.");
    if (unreadableFile_)
        return QStringLiteral("notes.md is not UTF-8 text, so it can't be shown. Its bytes are kept: what you "
                              "type here goes into a new notes.md, and the old one is kept beside it.");
    if (!keptAside_.isEmpty())
        return QStringLiteral("The earlier notes.md was not UTF-8 text. Its bytes are kept as ")
               + QFileInfo(keptAside_).fileName() + QLatin1Char('.');
    return {};
}

void NoteDraft::refresh()
{
    // Never over text the disk does not hold yet, or could not take.
    if (saveFailed_ || writing_ > 0)
        return;
    // After a save at 10:00:00.000, a refresh at 10:00:02.000 is still ignored and one at
    // 10:00:02.001 goes through.
    if (edited_.isValid() && edited_.msecsTo(draftClock()()) <= 2000)
        return;
    const auto text = ContextLibrary::readNotes(record_.folder);
    if (!text) {
        setUnreadable(QFileInfo(path()).isFile());
        return;
    }
    setUnreadable(false);
    // Stored even when the shown text is equal: the file may differ only in its line breaks, and
    // the next save has to carry the new ones.
    fileText_ = *text;
    const QString shown = LineBreaks::toLf(*text);
    if (shown == text_)
        return;
    loading_ = true;
    setText(shown);
    loading_ = false;
}
