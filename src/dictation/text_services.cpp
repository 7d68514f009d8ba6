/*
 * Turns a named request into a started text action. open() looks the message up in table(), takes
 * the selection and the active window through the hooks, reloads the engines, hands text, engine
 * and source to the TextActionState and only then asks for the panel. Nothing is kept between
 * requests, and hooks left empty are skipped.
 */
#include "dictation/text_services.h"

#include "dictation/text_action_state.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/text_utils.h"

namespace {

const QList<std::pair<QString, QString>> &table()
{
    static const QList<std::pair<QString, QString>> t = {
        {QStringLiteral("fixGrammar"), QStringLiteral("grammar")},
        {QStringLiteral("improveWriting"), QStringLiteral("improve")},
        {QStringLiteral("makeShorter"), QStringLiteral("shorten")},
        {QStringLiteral("makeLonger"), QStringLiteral("lengthen")},
        {QStringLiteral("makeFormal"), QStringLiteral("formal")},
        {QStringLiteral("deslop"), QStringLiteral("deslop")},
        {QStringLiteral("runEngine"), QString()},
    };
    return t;
}

} // namespace

QStringList TextServices::messages()
{
    QStringList out;
    for (const auto &[message, engine] : table())
        out.append(message);
    return out;
}

std::optional<std::optional<QString>> TextServices::engineFor(const QString &message)
{
    // The outer optional says whether the message is known, the inner one whether it names an
    // engine: "makeShorter" gives "shorten", "runEngine" an engaged outer value with nothing
    // inside, and an unlisted name a bare nullopt.
    for (const auto &[name, engine] : table())
        if (name == message)
            return engine.isEmpty() ? std::optional<QString>() : std::optional<QString>(engine);
    return std::nullopt;
}

bool TextServices::open(const QString &message, TextActionState &state, const Hooks &hooks)
{
    const auto engineID = engineFor(message);
    if (!engineID)
        return false;
    const std::optional<QString> text = hooks.selection ? hooks.selection() : std::nullopt;
    // The message was known, so a missing or blank selection still counts as handled. Trimming
    // serves this test only; the text goes on with its outer whitespace.
    if (!text || text->trimmed().isEmpty()) {
        if (hooks.showError)
            hooks.showError(noSelection);
        return true;
    }
    std::optional<WindowInfo> source = hooks.windows ? hooks.windows->active() : std::nullopt;
    if (source && hooks.isOwnWindow && hooks.isOwnWindow(*source))
        source.reset();
    ContextLibrary::shared().reloadEngines(false);
    const QString name = source && !source->appName().isEmpty() ? source->appName() : QStringLiteral("?");
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("text"),
                  QStringLiteral("service ") + engineID->value_or(QStringLiteral("picker")) + QStringLiteral(" on ") +
                      QString::number(TextUtils::graphemeCount(*text)) + QStringLiteral(" characters from ") + name);
    state.start(*text, *engineID, source);
    if (hooks.present)
        hooks.present();
    return true;
}
