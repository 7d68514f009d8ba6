#pragma once
#include "library/session_log.h"

// The importer of the coding agent's chat logs into session captures.
class SessionImporter
{
public:
    // The capture's entries not read yet (SessionLog::unread).
    static QList<SessionEntry> unread(const CaptureRecord &record) { return SessionLog::unread(record); }
};
