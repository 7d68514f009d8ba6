#pragma once
// A chat of the Ask page written into a test's library as the app writes it.
#include "testsupport.h"
#include "ui/core/ask_service.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace TestSupport {

// Writes asks/<id>.md under the library `root`: one turn asking `title`,
// answered with `answer` at `created`, proposing `action` (a connector kind)
// when given. True when the file was written.
inline bool writeChat(const QString &root, const QString &id, const QString &title, const QString &answer,
                      const QDateTime &created, const std::optional<QString> &action = std::nullopt)
{
    AskThread chat;
    chat.id = id;
    chat.title = title;
    chat.created = created;
    chat.turns = {AskTurn{title, answer, {}, created, action, std::nullopt}};
    return writeFile(root + "/asks/" + id + ".md", AskService::render(chat, {}).toUtf8());
}

} // namespace TestSupport
