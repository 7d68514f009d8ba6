#pragma once
#include "library/engine.h"

#include <QHash>
#include <QObject>
#include <QString>

// The state of one engine run on one capture.
struct EngineRunState
{
    bool failed = false;
    QString message;  // the failure text when failed
    static EngineRunState running() { return {}; }
    static EngineRunState failure(const QString &text) { return {true, text}; }
    bool operator==(const EngineRunState &) const = default;
};

// The engine runs a hand-off page follows and starts: the state of each run
// by its key "<capture id>/<engine id>" (running or failed; a finished run
// has none), and a new run of an engine on a capture. The app model's engine
// runs stand behind it in the app.
class HandoffRuns : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual const QHash<QString, EngineRunState> &runs() const = 0;
    // Starts the engine on the capture, shown on the page (not in the pill).
    virtual void handOff(const Engine &engine, const QString &captureID) = 0;

signals:
    void runsChanged();
    // Results on disk changed: pages reread them.
    void revisionChanged();
};
