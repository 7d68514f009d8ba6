#pragma once
#include "library/capture_record.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

// The user's own notes of one capture while they are typed. Every change of
// the text rewrites the capture's "notes.md" whole and atomically, queued on
// the library's writer in the order typed:
// exactly the text, UTF-8, nothing added, its lines ended with the breaks the
// file has (the text itself has LF breaks). One draft per capture folder for
// the life of the process, shared by every view of that capture's notes.
// Main thread only.
class NoteDraft : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool saved READ saved NOTIFY savedChanged)
    Q_PROPERTY(bool saveFailed READ saveFailed NOTIFY saveFailedChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
public:
    // The one draft of the record's capture (by folder name); made on first
    // use from "notes.md", later calls return it whatever record they pass,
    // unless the folder now holds another capture (another start time): the
    // draft then starts over from that capture's "notes.md".
    static NoteDraft *of(const CaptureRecord &record);
    // Tests: the clock behind the 2-second rule, and a fresh cache.
    static void setClock(std::function<QDateTime()> clock);
    static void forgetAll();

    const CaptureRecord &record() const { return record_; }
    QString path() const;
    const QString &text() const { return text_; }
    void setText(const QString &text);
    // True once a save of this draft reached the disk (not when queued).
    bool saved() const { return saved_; }
    // The last save failed: the text on screen is not in the file.
    bool saveFailed() const { return saveFailed_; }
    // What the views say about the file beside the text: a save that
    // failed, or notes.md holding bytes that are not UTF-8 text (shown
    // empty; they are moved aside, never overwritten); empty otherwise.
    QString notice() const;

    // Takes the file's text when it changed elsewhere and nobody typed here in
    // the last 2 s. A file that cannot be read (gone, or not UTF-8) and text
    // whose last save failed are kept as they are.
    Q_INVOKABLE void refresh();

signals:
    void textChanged();
    void savedChanged();
    void saveFailedChanged();
    void noticeChanged();

private:
    explicit NoteDraft(const CaptureRecord &record);
    void takeOver(const CaptureRecord &record);
    void save();
    void setSaveFailed(bool failed);
    void setUnreadable(bool unreadable);

    CaptureRecord record_;
    QString text_;
    QString fileText_;  // what "notes.md" holds, its breaks as written
    bool saved_ = false;
    bool saveFailed_ = false;
    bool loading_ = false;
    bool unreadableFile_ = false;  // "notes.md" exists but is not UTF-8: kept aside before the first save
    QString keptAside_;            // where those bytes were moved, once they were
    QDateTime edited_;             // last save; invalid = the distant past
    int writing_ = 0;              // saves queued and not yet reported
};
