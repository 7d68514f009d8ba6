/*
 * Turns a failure's kind, detail and folder into the one text the user reads.
 */
#include "agents/action_error.h"

ActionError::ActionError(Kind kind, const QString &detail, const QString &folder)
    : kind_(kind), detail_(detail), folder_(folder)
{
    // Kept as bytes in the object because what() returns a pointer into them, valid while the
    // exception lives.
    what_ = description().toUtf8();
}

QString ActionError::description() const
{
    if (kind_ == Kind::failed)
        return detail_;
    QString text = QStringLiteral("Corvalint Bar can't use ") + detail_ + QStringLiteral(".");
    if (!folder_.isEmpty())
        text += QStringLiteral(" Make sure the folder ") + folder_
                + QStringLiteral(" exists and you can write to it, or set PELKO_CALENDARS to a folder you can write to.");
    return text;
}
