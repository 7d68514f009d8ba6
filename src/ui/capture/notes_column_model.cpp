#include "ui/capture/notes_column_model.h"

#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/line_breaks.h"

#include <QFileInfo>

const QString NotesColumnModel::savedLine = QStringLiteral("Saved as you type");
const QString NotesColumnModel::failedLine = QStringLiteral("Not saved: the notes file could not be written");
const QString NotesColumnModel::unreadableNotice =
    QStringLiteral("notes.md could not be read as text, so it is left as it is");

NotesColumnModel::NotesColumnModel(QObject *parent)
    : QObject(parent)
{
}

// Its writes go on after it; their reports to it are dropped.
NotesColumnModel::~NotesColumnModel() = default;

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
    // Typed lines get the breaks the file was written with.
    const QString kept = LineBreaks::carried(fileText_, text);
    fileText_ = kept;
    // Queued in the order typed; the line tells what the last one did.
    BackgroundWriter::shared().write(path, kept.toUtf8(), this, [this, path](bool written, const QString &error) {
        // Once when saving starts to fail, not at every keystroke while it does.
        if (!written && !failed_)
            AppLog::write(QStringLiteral("ERROR"), QStringLiteral("notes"),
                          QStringLiteral("Cannot write %1: %2").arg(path, error));
        if (written == failed_) {
            failed_ = !written;
            emit stateChanged();
        }
    });
}
