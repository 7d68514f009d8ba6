#pragma once
#include "assistants/meeting_prep.h"
#include "library/capture_record.h"
#include "memory/memory_items.h"
#include "ui/core/library_state.h"
#include "ui/notes/meeting_notes_state.h"
#include "ui/capture/notes_host.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <optional>

class NoteDraft;

// Whether a capture's saved transcript holds a line, for the note pages:
// several bindings ask each time a note shows, and a long meeting's
// transcript takes a while to parse, so it is parsed on a worker, once and
// again only after the file changed (its size or time). Main thread only.
class TranscriptLinesKnown : public QObject
{
    Q_OBJECT
public:
    static TranscriptLinesKnown &shared();
    // The answer for the file as it is now; none while it is being read
    // (the read is started here and its answer comes with learned()).
    std::optional<bool> hasLines(const QString &folder);
    // The last answer read for the folder, whatever the file is now; false
    // when none was.
    bool lastAnswer(const QString &folder) const;

signals:
    void learned(const QString &folder);

private:
    struct Stamp
    {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp &) const = default;
    };
    struct Known
    {
        bool asked = false;
        Stamp askedFor;
        bool answered = false;
        Stamp answeredFor;
        bool hasLines = false;
    };
    void forgetOthers(const QString &folder);
    QHash<QString, Known> known_;
};

// One chip under the title of a meeting's note page.
struct CaptureNoteChip
{
    QString kind;    // "date", "attendee", "more", "app" or "project"
    QString symbol;  // empty: no symbol
    QString text;
    QString help;    // empty: no help
    std::optional<SidebarItem> opens;  // the page a click opens
    QString icon;    // an app icon token drawn instead of the symbol; empty: none
    QVariantMap toMap() const;
    bool operator==(const CaptureNoteChip &) const = default;
};

// The note page of a meeting capture in the Library window: its title, its
// chips, which tab opens first, whether enhancing is offered, and the
// transcript card's open flag. Everything is derived from the library, the
// host and the Library window's navigation state on each change; the page
// writes only the title (into meta.json), its tab and the card flag.
class CaptureNoteModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString captureID READ captureID WRITE setCaptureID NOTIFY captureIDChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool showTranscript READ showTranscript WRITE setShowTranscript NOTIFY showTranscriptChanged)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool enhancing READ enhancing NOTIFY changed)
    Q_PROPERTY(bool canEnhance READ canEnhance NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chipMaps NOTIFY chipsChanged)
    Q_PROPERTY(QString lengthText READ lengthText NOTIFY changed)
    Q_PROPERTY(QString handoffEngine READ handoffEngine NOTIFY tabChanged)
    Q_PROPERTY(QString typedNotes READ typedNotes NOTIFY changed)
    Q_PROPERTY(bool hasEnhanced READ hasEnhanced NOTIFY changed)
    Q_PROPERTY(QString enhancedNotes READ enhancedNotes NOTIFY changed)
public:
    explicit CaptureNoteModel(QObject *parent = nullptr);

    // Tests and hosts without a global host or the shared navigation state.
    void setHost(NotesHost *host);
    void setLibraryState(LibraryState *state);

    const QString &captureID() const { return captureID_; }
    // A fresh page on the capture: the first tab, the stored title, the card closed.
    void setCaptureID(const QString &id);
    int tab() const { return int(tab_); }
    void setTab(int tab);
    const QString &title() const { return title_; }
    void setTitle(const QString &title);
    bool showTranscript() const { return showTranscript_; }
    void setShowTranscript(bool show);
    QString handoffEngine() const { return handoffEngine_.value_or(QString()); }

    std::optional<CaptureRecord> record() const;
    bool live() const { return facts_.live != nullptr; }
    bool enhancing() const { return facts_.enhancing(); }
    bool canEnhance() const;
    QList<CaptureNoteChip> chips() const;
    QVariantList chipMaps() const;
    QString lengthText() const;
    QString typedNotes() const;
    bool hasEnhanced() const { return facts_.enhanced.has_value(); }
    QString enhancedNotes() const { return facts_.enhanced.value_or(QString()); }

    // Stores the edited title; true when meta.json was written.
    Q_INVOKABLE bool saveTitle();
    // Takes over a hand-offs request left in the navigation state, once.
    Q_INVOKABLE void takeLibraryTab();
    // The page came on screen: notes reread, a pending request taken, a
    // transcript focus on this capture opens the card.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void openChip(int index);
    Q_INVOKABLE void reload();
    // "Copy transcript": the text, once made on a worker, goes to the
    // clipboard with "Copied" in the pill.
    Q_INVOKABLE void copyTranscript();
    // Puts the text on the clipboard and confirms "Copied" in the pill.
    Q_INVOKABLE void copy(const QString &text);
    // Starts the library's enhance engine on the capture; nothing without one.
    Q_INVOKABLE void enhance();
    // The capture folder in the file manager.
    Q_INVOKABLE void showInFolder();

    // --- The rules, apart from any page -----------------------------------------
    // Whether "Enhance notes" is offered: a meeting, not live, not enhancing,
    // not being finished, no enhanced notes yet, and typed notes (any
    // character) or a transcript.json with at least one line.
    // The transcript is read on a worker the first time and after it
    // changed (TranscriptLinesKnown); until then the answer before holds
    // (none: no line), and the page's changed() follows the answer.
    static bool canEnhance(const CaptureRecord &record, const NoteFacts &facts, const QString &typed,
                           const std::optional<QString> &finishingID);
    static bool transcriptHasLines(const QString &folder);
    static MeetingNotesTab firstTab(const NoteFacts &facts, LibraryTab requested);
    // The call app: the capture's own, else that of its calendar event's link.
    static std::optional<QString> app(const CaptureMeta &meta, const QList<PrepEvent> &upcoming);
    using PersonLookup = std::function<std::optional<MemoryEntity>(const PrepEvent::Attendee &)>;
    // The first three attendees, then "+N" for the rest.
    static QList<CaptureNoteChip> attendeeChips(const CaptureMeta &meta, const PersonLookup &person);
    // "Saved" without an end time, else the rounded minutes; "Saved · " in
    // front while enhancing.
    static QString lengthText(const CaptureMeta &meta, bool enhancing);
    // Lines as plain text: neighbours of one speaker merged; "[hh:mm:ss] Me: …".
    static QString transcriptText(const QList<TranscriptSegment> &lines);
    // The transcript as plain text, made on a worker: the live lines when
    // recording, else transcript.json (a long meeting's is megabytes). The
    // text is handed to `then` on the context's thread, and not once the
    // context is gone.
    static void transcriptTextOf(const CaptureRecord &record, const RecordingSession *session, QObject *context,
                                 std::function<void(const QString &)> then);
    // The newest seven input levels, oldest first.
    static QList<float> recentLevels(const QList<float> &levels);
    // Spaces and tabs off both ends, line breaks kept.
    static QString trimmedTitle(const QString &title);

    // Tests: the attendee lookup (unset: the memory's person pages).
    PersonLookup personLookup;

signals:
    void captureIDChanged();
    void tabChanged();
    void titleChanged();
    void showTranscriptChanged();
    // Only when the chips themselves differ: a live capture's record changes
    // several times a second, and rebuilt chips lose their hover and clicks.
    void chipsChanged();
    void changed();

private:
    // Works the chips out again when the record's facts or what they are
    // looked up in changed; true when they differ from the last ones.
    bool refreshChips() const;

    NotesHost *host() const;
    LibraryState &state() const;
    void follow();
    void focusChanged();
    void followDraft();

    QString captureID_;
    MeetingNotesTab tab_ = MeetingNotesTab::mine;
    std::optional<QString> handoffEngine_;
    QString title_;
    QString storedTitle_;
    bool showTranscript_ = false;
    QPointer<NotesHost> host_;
    QPointer<LibraryState> state_;
    NoteFacts facts_;
    QList<QMetaObject::Connection> followed_;
    QMetaObject::Connection draftLink_;
    mutable QVariantList chipMaps_;
    mutable std::optional<CaptureMeta> chipsMeta_;
    mutable bool chipsStale_ = true;
};
