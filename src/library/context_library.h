#pragma once
#include "library/capture_record.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

// The library store: the root folder, the loaded captures and the basic
// operations on them. One instance (shared()), used on the main thread.
// Nothing here reports file errors to the user: failed writes and moves are
// ignored, and a capture whose meta.json cannot be read is left out of the
// list (and never touched on disk).
class ContextLibrary : public QObject
{
    Q_OBJECT
public:
    static ContextLibrary &shared();
    // Tests: drops the shared instance so the next shared() reads PELKO_ROOT anew.
    static void resetShared();

    // PELKO_ROOT when set and not empty, else ~/Pelko.
    static QString rootFromEnvironment();

    explicit ContextLibrary(const QString &root, QObject *parent = nullptr);
    ~ContextLibrary() override;

    QString root() const { return root_; }
    QString capturesFolder() const;

    const QList<CaptureRecord> &captures() const { return captures_; }

    // Creates the folders, recovers and cleans captures, packs leftover tracks
    // in the background, loads everything and starts the 2 s poll.
    void bootstrap();

    CaptureRecord createCapture(CaptureKind kind, const QString &title, const QStringList &sources, const QDateTime &at);
    void save(const CaptureRecord &record);
    void deleteCapture(const CaptureRecord &record);
    std::optional<CaptureRecord> record(const QString &id) const;
    void reloadCaptures();
    bool isEmpty(const CaptureRecord &record) const;

    void writeHandoff(const QString &text, const QString &engineID, const CaptureRecord &record);
    QHash<QString, QString> handoffs(const CaptureRecord &record) const;

    // Transcript files.
    void writeTranscript(const QList<TranscriptSegment> &segments, const CaptureRecord &record);
    static QList<TranscriptSegment> merged(const QList<TranscriptSegment> &segments);
    static QString timestamp(double seconds);
    static QString transcriptMarkdown(const QList<TranscriptSegment> &segments, const QString &title);
    static int wordCount(const QString &text);
    // transcript.json of a capture folder; nullopt when missing or unreadable.
    static std::optional<QList<TranscriptSegment>> readTranscript(const QString &folder);

    // The background packing started by bootstrap (tests wait on it).
    void waitForPacking();

signals:
    void capturesChanged();
    // Fired on every poll tick after the library's own reloads; other stores
    // that follow the library's files hook in here.
    void pollTick();

private:
    void assignCaptures(QList<CaptureRecord> list);
    void recoverUnfinishedCaptures();
    void trashEmptyCaptures();
    void startPacking();
    void startPoll();
    void tick();

    QString root_;
    QList<CaptureRecord> captures_;
    std::unique_ptr<QTimer> watchTimer_;
    QFuture<void> packing_;
};
