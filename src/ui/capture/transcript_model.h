#pragma once
#include "library/capture_record.h"
#include "ui/kit/keyed_rows_model.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <map>
#include <optional>

class CaptureSession;
class LibraryState;
class Playback;

// The rows of a transcript as the view's list reads them, one role
// "segment" (id, speaker, start, time, text and the marked text as html),
// kept by the line's id. The rows are made and compared with those shown on
// a worker (make(), then plan()); here the plan is only taken in: a new final
// line is inserted, a line that grew by a merge or whose marking changed with
// the search is changed in place, and the rows the list made are kept.
class TranscriptLines : public KeyedRowsModel
{
    Q_OBJECT
public:
    using KeyedRowsModel::KeyedRowsModel;

    QHash<int, QByteArray> roleNames() const override;

    // The rows of these lines with the terms of `search` marked, made where
    // it is called (a worker). A row of `from`, marked for `fromSearch`,
    // whose line is unchanged is taken as it is: only lines new or changed,
    // or all of them for another search, are marked anew.
    static QList<Row> make(const QList<TranscriptSegment> &lines, const QString &search, const Basis &from,
                           const QString &fromSearch);
    // The row of the line with this id, or -1.
    Q_INVOKABLE int indexOf(const QString &id) const;
    QVariantMap row(int index) const;
};

// What the transcript view shows of one capture: its saved lines, or while it
// is being recorded the session's lines and partial text, merged per speaker;
// the search terms to mark; the line the player is at; a request to show a
// moment (the Library state's focus); playing from a line. The QML view
// (TranscriptView.qml) draws what this says and scrolls when it signals.
// Main thread only. The saved lines are read on a worker, and the lines are
// merged, filtered, marked and compared with the rows shown on a worker too:
// what comes back is kept (lines(), shownLines()) and the rows take in only
// what changed. The lines are kept sorted by start, so the playing line and
// the line of a moment are found by a binary search, not a walk.
class TranscriptModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool scrolls READ scrolls WRITE setScrolls NOTIFY scrollsChanged)
    Q_PROPERTY(QObject *session READ sessionObject WRITE setSessionObject NOTIFY liveChanged)
    Q_PROPERTY(bool live READ live NOTIFY liveChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(TranscriptLines *lineModel READ lineModel CONSTANT)
    Q_PROPERTY(QVariantList partials READ partials NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY rowsChanged)
    Q_PROPERTY(QString marked READ marked NOTIFY rowsChanged)
    Q_PROPERTY(QString playingID READ playingText NOTIFY playingChanged)
    Q_PROPERTY(QString flashedID READ flashedText NOTIFY flashedChanged)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY canPlayChanged)
    Q_PROPERTY(QList<float> levels READ levels NOTIFY liveStatusChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY liveStatusChanged)

public:
    // A running recording as the view reads it.
    struct LiveState
    {
        QList<TranscriptSegment> segments;
        std::map<Speaker, QString> partial;
        QList<float> levels;
        QString notice;
    };

    explicit TranscriptModel(QObject *parent = nullptr);

    // Tests hand in their own player and state; the shared ones otherwise.
    void setPlayback(Playback *playback);
    void setState(LibraryState *state);

    QString folder() const { return record_.folder; }
    void setFolder(const QString &folder);
    const CaptureRecord &record() const { return record_; }
    bool compact() const { return compact_; }
    void setCompact(bool compact);
    QString query() const { return query_; }
    void setQuery(const QString &query);
    bool scrolls() const { return scrolls_; }
    void setScrolls(bool scrolls);
    QObject *sessionObject() const;
    void setSessionObject(QObject *session);
    // Live without a CaptureSession: the state as given (and as it changes).
    void setLive(const std::optional<LiveState> &state);
    bool live() const { return live_.has_value(); }

    // The merged lines the view works on, as last worked out.
    const QList<TranscriptSegment> &lines() const { return lines_; }
    // The lines shown after the compact search filter, as last worked out.
    const QList<TranscriptSegment> &shownLines() const { return shown_; }
    QString marked() const;
    std::optional<QUuid> playingID() const;
    std::optional<QUuid> flashedID() const { return flashed_; }
    bool canPlay() const;
    QString emptyText() const;
    QVariantList rows() const;
    // The shown lines as a list model: what the view's list draws.
    TranscriptLines *lineModel() const { return lineModel_; }
    QVariantList partials() const;
    QList<float> levels() const;
    QString notice() const;
    QString playingText() const;
    QString flashedText() const { return flashed_ ? flashed_->toString(QUuid::WithoutBraces) : QString(); }

    // The view came on screen: reads the saved lines, loads the player when
    // there is audio, keeps a live transcript at its end.
    Q_INVOKABLE void appeared();
    // A recording ended, or its finishing is over: the saved lines again.
    // They are read on a worker and taken in here; until the first ones
    // come there is no empty text (reading() is true).
    Q_INVOKABLE void readSaved();
    bool reading() const { return reading_; }
    // Plays from the line with this id, a little before its start.
    Q_INVOKABLE void playFrom(const QString &id);
    // Answers a pending request to show a moment of this capture.
    void jumpToFocus();

    // How long a line stays flashed after a jump.
    static constexpr int flashMs = 2500;

signals:
    void folderChanged();
    void compactChanged();
    void queryChanged();
    void scrollsChanged();
    void liveChanged();
    void rowsChanged();
    void playingChanged();
    void flashedChanged();
    void canPlayChanged();
    void liveStatusChanged();
    // Scrolling, only when the view scrolls: to the end marker, or a line to
    // the middle (on the next turn of the event loop).
    void scrollToEnd(bool animated);
    void scrollToLine(const QString &id);

private:
    void refresh();
    // Works the lines and the rows' changes out on a worker, one at a time:
    // a refresh asked meanwhile is worked out when the one running is in.
    void planLines();
    struct Planned;
    void takePlanned(Planned planned);
    // The last line starting at or before `time`, or -1.
    qsizetype lineAt(double time) const;
    void updatePlaying();
    void setFlashed(const std::optional<QUuid> &id);
    void readLive();
    void takeSaved(const QList<TranscriptSegment> &lines);

    Playback &playback() const;
    LibraryState &state() const;

    CaptureRecord record_;
    bool compact_ = false;
    QString query_;
    bool scrolls_ = true;
    QPointer<CaptureSession> session_;
    std::optional<LiveState> live_;
    QList<TranscriptSegment> saved_;
    QList<TranscriptSegment> lines_;
    QList<TranscriptSegment> shown_;
    QString rowsSearch_;  // the search the rows were marked for
    quint64 refreshes_ = 0;  // refreshes asked for
    quint64 readingUntil_ = 0;  // the refresh that takes the saved lines in
    bool planning_ = false;
    bool planPending_ = false;
    bool countQuietly_ = false;  // the next lines are no news (a session's own)
    bool reading_ = false;
    quint64 asked_ = 0;
    quint64 readGeneration_ = 0;
    std::optional<QUuid> flashed_;
    std::optional<QUuid> playing_;
    qsizetype lineCount_ = 0;
    bool canPlay_ = false;
    Playback *playback_ = nullptr;
    LibraryState *state_ = nullptr;
    QList<QMetaObject::Connection> sessionConnections_;
    TranscriptLines *lineModel_ = nullptr;
};
