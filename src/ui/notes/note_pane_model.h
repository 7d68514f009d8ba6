#pragma once
#include "ui/notes/meeting_notes_state.h"
#include "ui/notes/note_draft.h"
#include "ui/capture/notes_host.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>

// The note editor of one capture: the user's notes, the enhanced notes and
// the hand-offs, one at a time by tab, with a status line above. Everything
// is derived again from the host, the library and the draft on each change;
// the only thing the pane writes is the tab (which its host owns).
class NotePaneModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString captureID READ captureID WRITE setCaptureID NOTIFY captureIDChanged)
    Q_PROPERTY(int style READ style WRITE setStyle NOTIFY changed)  // 0 window, 1 page
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)     // MeetingNotesTab
    Q_PROPERTY(NoteDraft *draft READ draft NOTIFY captureIDChanged)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(QDateTime liveStartedAt READ liveStartedAt NOTIFY changed)
    Q_PROPERTY(bool enhancing READ enhancing NOTIFY changed)
    Q_PROPERTY(bool hasEnhanced READ hasEnhanced NOTIFY changed)
    Q_PROPERTY(QString enhanced READ enhanced NOTIFY changed)
    Q_PROPERTY(QString enhanceEngineID READ enhanceEngineID NOTIFY changed)
    Q_PROPERTY(bool showTabRow READ showTabRow NOTIFY changed)
    Q_PROPERTY(QVariantList tabItems READ tabItems NOTIFY changed)
    Q_PROPERTY(bool showRegenerate READ showRegenerate NOTIFY changed)
    Q_PROPERTY(bool showEngineMenu READ showEngineMenu NOTIFY changed)
    Q_PROPERTY(QString engineMenuLabel READ engineMenuLabel NOTIFY changed)
    Q_PROPERTY(QVariantList menuEngines READ menuEngines NOTIFY changed)
    Q_PROPERTY(bool showStatus READ showStatus NOTIFY changed)
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString liveWords READ liveWords NOTIFY changed)
    Q_PROPERTY(QString liveTrailer READ liveTrailer NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(double textSize READ textSize NOTIFY changed)
public:
    enum Style { window, page };

    explicit NotePaneModel(QObject *parent = nullptr);

    const QString &captureID() const { return captureID_; }
    void setCaptureID(const QString &id);
    int style() const { return int(style_); }
    void setStyle(int style);
    int tab() const { return int(tab_); }
    void setTab(int tab);
    NoteDraft *draft() const;
    // Tests and hosts without a global host.
    void setHost(NotesHost *host);

    const NoteFacts &facts() const { return facts_; }
    bool live() const { return facts_.live != nullptr; }
    QDateTime liveStartedAt() const;
    bool enhancing() const { return facts_.enhancing(); }
    bool hasEnhanced() const { return facts_.enhanced.has_value(); }
    QString enhanced() const { return facts_.enhanced.value_or(QString()); }
    const QString &enhanceEngineID() const { return facts_.enhanceEngineID; }

    bool showTabRow() const;
    QVariantList tabItems() const;  // {value, title}
    bool showRegenerate() const { return style_ == window && hasEnhanced(); }
    bool showEngineMenu() const { return style_ == page && hasEnhanced() && tab_ == MeetingNotesTab::enhanced; }
    QString engineMenuLabel() const;
    QVariantList menuEngines() const;  // {id, name}

    bool showStatus() const;
    // "live", "enhancing", "failed", "enhanced" or "notes": the first case that applies.
    QString statusKind() const;
    // The whole status as one line (the live case without its running clock).
    QString statusText() const;
    QString liveWords() const;
    QString liveTrailer() const;
    // What fills the pane: "editor", "enhanced", "placeholder" or "handoffs".
    QString content() const;
    double textSize() const { return style_ == window ? 14.5 : 15; }

    Q_INVOKABLE void regenerate();
    Q_INVOKABLE void runEngine(const QString &engineID);
    Q_INVOKABLE void backToNotes();
    // Reads the hand-off and the runs again.
    Q_INVOKABLE void reload();

signals:
    void captureIDChanged();
    void changed();
    void tabChanged();

private:
    NotesHost *host() const;
    void follow();

    QString captureID_;
    Style style_ = window;
    MeetingNotesTab tab_ = MeetingNotesTab::mine;
    QPointer<NotesHost> host_;
    bool ownHost_ = false;
    NoteFacts facts_;
    QList<QMetaObject::Connection> followed_;
};
