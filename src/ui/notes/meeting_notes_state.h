#pragma once
#include <QObject>
#include <QString>

// The pane of a capture's notes that is shown.
enum class MeetingNotesTab { mine, enhanced, handoffs };

// What the meeting-notes window shows: the capture (by folder name; empty
// while it shows nothing) and the pane. Setting an equal value notifies no one.
class MeetingNotesState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString captureID READ captureID WRITE setCaptureID NOTIFY captureIDChanged)
    Q_PROPERTY(int tab READ tabIndex WRITE setTabIndex NOTIFY tabChanged)
public:
    using QObject::QObject;
    const QString &captureID() const { return captureID_; }
    void setCaptureID(const QString &id)
    {
        if (id == captureID_)
            return;
        captureID_ = id;
        emit captureIDChanged();
    }
    MeetingNotesTab tab() const { return tab_; }
    void setTab(MeetingNotesTab tab)
    {
        if (tab == tab_)
            return;
        tab_ = tab;
        emit tabChanged();
    }
    int tabIndex() const { return int(tab_); }
    void setTabIndex(int tab) { setTab(MeetingNotesTab(qBound(0, tab, 2))); }

signals:
    void captureIDChanged();
    void tabChanged();

private:
    QString captureID_;
    MeetingNotesTab tab_ = MeetingNotesTab::mine;
};
