#pragma once
#include <QObject>
#include <QSet>
#include <QString>

// The notes column: "notes.md" of a capture, read when it appears and written
// whole on every change, on the library's writer. A file that exists but cannot be read as UTF-8 is
// never written over: the column is then read-only with a notice. A failed
// write shows a failure line until a write succeeds.
class NotesColumnModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(QString text READ text NOTIFY textLoaded)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
public:
    static const QString savedLine;   // "Saved as you type"
    static const QString failedLine;
    static const QString unreadableNotice;

    explicit NotesColumnModel(QObject *parent = nullptr);
    ~NotesColumnModel() override;

    QString folder() const { return folder_; }
    void setFolder(const QString &folder);
    QString text() const { return text_; }
    bool loaded() const { return loaded_; }
    bool readOnly() const { return readOnly_; }
    QString notice() const { return readOnly_ ? unreadableNotice : QString(); }
    bool failed() const { return failed_; }
    QString status() const { return failed_ ? failedLine : savedLine; }

    // Reads the file (on appearing).
    Q_INVOKABLE void load();
    // The editor's text changed: one whole-file write.
    Q_INVOKABLE void edit(const QString &text);

signals:
    void folderChanged();
    void textLoaded();
    void stateChanged();

private:
    QString folder_;
    QString text_;      // LF breaks, as the editor has it
    QString fileText_;  // what "notes.md" holds, its breaks as written
    bool loaded_ = false;
    bool readOnly_ = false;
    bool failed_ = false;
};
