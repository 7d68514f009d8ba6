#pragma once
#include <QByteArray>
#include <QString>

#include <exception>

// The failure of sending things to the user's own apps (reminders, mail).
// description() is the text the user sees.
class ActionError : public std::exception
{
public:
    enum class Kind { denied, failed };

    // The service could not be used. `folder` names the place the service
    // lives in on this system (the calendars folder for reminders), so the
    // text can say what to fix; empty when there is none to name.
    static ActionError denied(const QString &service, const QString &folder = {})
    {
        return ActionError(Kind::denied, service, folder);
    }
    static ActionError failed(const QString &message) { return ActionError(Kind::failed, message, {}); }

    Kind kind() const { return kind_; }
    // The service's name for denied, the message for failed.
    QString detail() const { return detail_; }
    QString folder() const { return folder_; }
    QString description() const;
    const char *what() const noexcept override { return what_.constData(); }

private:
    ActionError(Kind kind, const QString &detail, const QString &folder);
    Kind kind_;
    QString detail_;
    QString folder_;
    QByteArray what_;
};
