#pragma once
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

enum class LibraryTab { transcript, handoffs };

// A request to scroll a capture's transcript to a moment and play from it; a
// new id per request so a repeated request is still a change.
struct TranscriptFocus
{
    QString captureID;
    double time = 0;
    QUuid id = QUuid::createUuid();
    bool operator==(const TranscriptFocus &) const = default;
};

// The Library window's navigation state. One instance, main thread.
class LibraryState : public QObject
{
    Q_OBJECT
public:
    static LibraryState &shared();

    bool showResults = false;
    LibraryTab tab = LibraryTab::transcript;
    std::optional<TranscriptFocus> focus;
    std::optional<QString> askThread;
    std::optional<QString> openRun;

    // Views call this after changing fields.
    void notify() { emit changed(); }

signals:
    void changed();
};
