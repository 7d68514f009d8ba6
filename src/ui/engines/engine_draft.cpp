/*
 * Turns an engine into editable form values and back into file text. The constructor copies the
 * engine and takes a baseline with fields(); written() calls fields() again and hands on just the
 * settings that differ from that baseline, plus the prompt where needed. engine() parses that same
 * text, so it yields what a save onto the original would give. The baseline has to be taken after
 * the other members are filled.
 */
#include "ui/engines/engine_draft.h"

#include "library/frontmatter.h"
#include "library/text_utils.h"

namespace {

// Blanks and line breaks at both ends: how prompts are compared.
QString trimPrompt(const QString &text) { return text.trimmed(); }

// Gives newly ticked places a stable order, since the set that holds them has none.
const QStringList &fixedPlaceOrder()
{
    static const QStringList order{QStringLiteral("home"), QStringLiteral("ask"), QStringLiteral("notes"),
                                   QStringLiteral("live"), QStringLiteral("person"), QStringLiteral("company")};
    return order;
}

} // namespace

QString EngineDraft::outputWord(Output output)
{
    switch (output) {
    case Output::chat:
        return QStringLiteral("chat");
    case Output::handoff:
        return QStringLiteral("handoff");
    case Output::action:
        return QStringLiteral("action");
    }
    return {};
}

std::optional<EngineDraft::Output> EngineDraft::outputFrom(const QString &word)
{
    // Reads words by trying outputWord() on each output, so both directions share one spelling. A
    // new output has to be added to outputs() as well.
    for (Output output : outputs())
        if (outputWord(output) == word)
            return output;
    return std::nullopt;
}

QList<EngineDraft::Output> EngineDraft::outputs() { return {Output::chat, Output::handoff, Output::action}; }

EngineDraft::EngineDraft(const Engine &engine, const QString &text)
{
    name = engine.name;
    shortcut = engine.shortcut;
    icon = engine.icon;
    description = engine.description;
    scope = engine.scope;
    suggest = QSet<QString>(engine.suggest.begin(), engine.suggest.end());
    autoRun = engine.autoRun;
    model = engine.model;
    voice = engine.usesVoice;
    prompt = engine.prompt;
    id = engine.id;
    hidden = engine.hidden;
    url = engine.url;
    original = text;
    inputs = engine.inputs;
    // The set above loses the order of the places; this list keeps it for fields().
    filePlaces = engine.suggest;
    startPrompt = engine.prompt;

    switch (engine.result.kind) {
    case EngineResult::Kind::chat:
        output = Output::chat;
        break;
    case EngineResult::Kind::handoff:
        output = Output::handoff;
        break;
    case EngineResult::Kind::action:
        output = Output::action;
        // With another kind of result, app keeps its default, which is then the first choice if
        // the user switches to an action.
        app = engine.result.app;
        break;
    }
    // Must come last: fields() reads the members set above, and a baseline taken earlier would
    // make untouched settings look changed.
    start = fields();
}

QString EngineDraft::cleaned(const QString &text)
{
    return TextUtils::trimSpacesAndTabs(Frontmatter::oneLine(text));
}

QSet<QString> EngineDraft::defaultPlaces(EngineScope scope)
{
    switch (scope) {
    case EngineScope::meeting:
        return {QStringLiteral("notes"), QStringLiteral("ask")};
    case EngineScope::library:
        return {QStringLiteral("home"), QStringLiteral("ask")};
    case EngineScope::person:
        return {QStringLiteral("person")};
    case EngineScope::company:
        return {QStringLiteral("company")};
    case EngineScope::selection:
        return {};
    }
    return {};
}

QList<EngineDraft::Field> EngineDraft::fields() const
{
    QString result;
    switch (output) {
    case Output::chat:
        result = QStringLiteral("chat");
        break;
    case Output::handoff:
        result = QStringLiteral("handoff");
        break;
    case Output::action:
        result = QStringLiteral("action:") + app;
        break;
    }

    // The file's own order of places first, then new ones in a fixed order.
    QStringList ordered;
    // With [ask, notes] in the file and "live" newly ticked, the result is [ask, notes, live].
    // Places no longer ticked drop out, and a place listed twice is written once.
    for (const QString &place : filePlaces)
        if (suggest.contains(place) && !ordered.contains(place))
            ordered << place;
    for (const QString &place : fixedPlaceOrder())
        if (suggest.contains(place) && !ordered.contains(place))
            ordered << place;

    // Voice is taken out and put last according to the switch. The baseline is built the same way,
    // so a file that lists it first does not count as changed.
    QStringList written;
    for (const QString &input : inputs)
        if (input != QStringLiteral("voice"))
            written << input;
    if (voice)
        written << QStringLiteral("voice");

    // The order must be the same at every call, because written() compares entries by index.
    // Auto-run is written as true only for a meeting engine, whatever the switch holds.
    return {
        {QStringLiteral("name"), cleaned(name)},
        {QStringLiteral("shortcut"), TextUtils::trimSet(cleaned(shortcut), QStringLiteral("/ "))},
        {QStringLiteral("icon"), cleaned(icon)},
        {QStringLiteral("description"),
         description.isEmpty() ? std::nullopt : std::optional<QString>(cleaned(description))},
        {QStringLiteral("scope"), EngineScopes::raw(scope)},
        {QStringLiteral("result"), result},
        {QStringLiteral("suggest"), QLatin1Char('[') + ordered.join(QStringLiteral(", ")) + QLatin1Char(']')},
        {QStringLiteral("auto"),
         autoRun && scope == EngineScope::meeting ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("model"), cleaned(model)},
        {QStringLiteral("inputs"),
         written.isEmpty() ? std::nullopt
                           : std::optional<QString>(QLatin1Char('[') + written.join(QStringLiteral(", ")) + QLatin1Char(']'))},
    };
}

QString EngineDraft::written(const QString &text) const
{
    const QList<Field> now = fields();
    QList<Field> changed;
    // A default-made draft has an empty baseline, so its settings all count as changed.
    for (qsizetype i = 0; i < now.size(); ++i)
        if (i >= start.size() || now[i].second != start[i].second)
            changed << now[i];

    // When text is a newer copy of the file and the prompt was not edited here, no body is passed,
    // so the draft's older prompt does not replace the one in that copy.
    std::optional<QString> body;
    if (trimPrompt(prompt) != trimPrompt(startPrompt) || text == original)
        body = prompt;
    return ContextLibrary::engineText(text, changed, body);
}

std::optional<Engine> EngineDraft::engine() const
{
    auto parsed = Engine::parse(written(original), url);
    if (auto *engine = std::get_if<Engine>(&parsed))
        return *engine;
    return std::nullopt;
}

void EngineDraft::changeScope(EngineScope next)
{
    if (next == scope)
        return;
    scope = next;
    suggest = defaultPlaces(next);
    // Auto-run and saving a hand-off belong to meeting engines, so both are turned off for other
    // scopes. A hidden engine keeps its hand-off.
    if (next == EngineScope::meeting)
        return;
    autoRun = false;
    if (output == Output::handoff && !hidden)
        output = Output::chat;
}
