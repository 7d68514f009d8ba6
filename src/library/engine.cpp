/*
 * Turns the text of an engine file into an Engine and answers questions about the result. Parsing
 * refuses a file without a frontmatter block, a name or a prompt; other settings that are missing
 * or unreadable fall back to a default or stay unset. The helpers at the top return none for a bad
 * value, which leaves the choice of default to the parser. Labels and search work only on the
 * parsed fields and never go back to the file.
 */
#include "library/engine.h"

#include "library/frontmatter.h"
#include "library/shown_text.h"
#include "library/text_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace EngineScopes {

QString raw(EngineScope scope)
{
    switch (scope) {
    case EngineScope::meeting: return QStringLiteral("meeting");
    case EngineScope::library: return QStringLiteral("library");
    case EngineScope::person: return QStringLiteral("person");
    case EngineScope::company: return QStringLiteral("company");
    case EngineScope::selection: return QStringLiteral("selection");
    }
    return {};
}

// Compares with the output of raw, so a new scope has to be added to both raw and all. Listed in
// all but not named in raw, it would have an empty name and match engines that set no scope.
std::optional<EngineScope> fromRaw(const QString &text)
{
    for (EngineScope scope : all()) {
        if (raw(scope) == text)
            return scope;
    }
    return std::nullopt;
}

QList<EngineScope> all()
{
    return {EngineScope::meeting, EngineScope::library, EngineScope::person, EngineScope::company,
            EngineScope::selection};
}

} // namespace EngineScopes

namespace {

// Keeps a missing key apart from an empty one; the "suggest" setting depends on the difference.
std::optional<QString> field(const Frontmatter::Parsed &parsed, const char *key)
{
    const auto it = parsed.fields.constFind(QLatin1String(key));
    if (it == parsed.fields.constEnd())
        return std::nullopt;
    return *it;
}

bool isTrue(const std::optional<QString> &value)
{
    return value && value->toLower() == QStringLiteral("true");
}

std::optional<double> decimal(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!pattern.match(*value).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = value->toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

QStringList lowered(const QStringList &items)
{
    QStringList result;
    for (const QString &item : items)
        result.append(item.toLower());
    return result;
}

QStringList defaultSuggest(EngineScope scope)
{
    switch (scope) {
    case EngineScope::meeting: return {QStringLiteral("notes"), QStringLiteral("ask")};
    case EngineScope::library: return {QStringLiteral("home"), QStringLiteral("ask")};
    case EngineScope::person: return {QStringLiteral("person")};
    case EngineScope::company: return {QStringLiteral("company")};
    case EngineScope::selection: return {};
    }
    return {};
}

} // namespace

// Lower-cases first, so "Action: Mail" becomes "action: mail", is cut at the first colon and gives
// the app "mail". An action without a colon or without an app name falls back to a hand-off.
EngineResult EngineResult::parsing(const std::optional<QString> &value)
{
    const QString text = TextUtils::trimSpacesAndTabs(value.value_or(QString())).toLower();
    if (!text.startsWith(QStringLiteral("action")))
        return text == QStringLiteral("chat") ? chat() : handoff();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return handoff();
    const QString app = TextUtils::trimSpacesAndTabs(text.mid(colon + 1));
    return app.isEmpty() ? handoff() : action(app);
}

QString EngineResult::appName(const QString &app)
{
    const QString lower = app.toLower();
    if (lower == QStringLiteral("mail") || lower == QStringLiteral("email"))
        return QStringLiteral("Email");
    // Skipping empty parts drops repeated spaces and guarantees that word.at(0) exists below.
    QStringList words = app.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &word : words) {
        // Upper-case the first character (a surrogate pair counts as one).
        const qsizetype len = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        word = word.left(len).toUpper() + word.mid(len);
    }
    return words.join(QLatin1Char(' '));
}

size_t qHash(const EngineResult &result, size_t seed)
{
    return qHashMulti(seed, static_cast<int>(result.kind), result.app);
}

std::optional<QString> Engine::folderURL(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    QString path = TextUtils::trimSpacesAndTabs(*value);
    if (path.startsWith(QLatin1Char('~')))
        path = QDir::homePath() + path.mid(1);
    // A relative path would depend on the folder the program was started in, so it counts as none.
    // cleanPath then works on the text alone: "/a/b/../c/" becomes "/a/c", whether or not that
    // folder exists.
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return QDir::cleanPath(path);
}

std::optional<qint64> Engine::integer(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    // toLongLong would put up with surrounding spaces; the pattern does not. A number too large
    // for 64 bits passes here but fails the conversion, so the caller's default applies.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(*value).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

Engine::ParseResult Engine::parse(const QString &text, const QString &path)
{
    const Frontmatter::Parsed parsed = Frontmatter::parse(text);
    if (!parsed.hasBlock)
        return LoadError{QString::fromLatin1(EngineErrors::missingBlock)};
    const auto name = field(parsed, "name");
    if (parsed.fields.isEmpty() || !name || name->isEmpty())
        return LoadError{QString::fromLatin1(EngineErrors::missingName)};
    const QString prompt = Frontmatter::trimWhitespace(parsed.body);
    if (prompt.isEmpty())
        return LoadError{QString::fromLatin1(EngineErrors::emptyPrompt)};

    Engine engine;
    // Only the last suffix goes: "weekly.v2.md" has the id "weekly.v2". Renaming the file
    // therefore changes the id.
    engine.id = QFileInfo(path).completeBaseName();
    engine.url = path;
    // Names, shortcuts, icons and descriptions are held as a view can lay
    // them out; the file keeps its full text, since an edit rewrites only the
    // lines of the settings it changed.
    engine.name = ShownText::cut(*name, ShownText::kName);
    engine.prompt = prompt;

    engine.watch = folderURL(field(parsed, "watch"));
    // A usable watch folder hides the engine even when the file says "hidden: false". This has to
    // be settled before the scope and the suggestions, whose defaults depend on it.
    engine.hidden = isTrue(field(parsed, "hidden")) || engine.watch.has_value();

    engine.inputs = lowered(Frontmatter::list(field(parsed, "inputs")));
    engine.usesVoice = engine.inputs.contains(QStringLiteral("voice"));

    const auto scope = EngineScopes::fromRaw(field(parsed, "scope").value_or(QString()).toLower());
    engine.scope = scope ? *scope : (engine.hidden ? EngineScope::library : EngineScope::meeting);

    const QString shortcut = TextUtils::trimSet(field(parsed, "shortcut").value_or(QString()), QStringLiteral("/ "));
    // A shortcut of nothing but slashes and spaces is empty by now, so the id stands in for it.
    engine.shortcut = shortcut.isEmpty() ? engine.id : ShownText::cut(shortcut, ShownText::kName);

    if (const auto icon = field(parsed, "icon"))
        engine.icon = ShownText::cut(*icon, ShownText::kName);
    if (const auto description = field(parsed, "description"))
        engine.description = ShownText::cut(*description, ShownText::kDescription);
    if (const auto model = field(parsed, "model"))
        engine.model = *model;
    engine.order = integer(field(parsed, "order")).value_or(100);

    engine.result = EngineResult::parsing(field(parsed, "result"));
    // A "suggest" key that is present replaces the defaults even if its list is empty. Hidden
    // engines get no defaults.
    if (const auto suggest = field(parsed, "suggest"))
        engine.suggest = lowered(Frontmatter::list(suggest));
    else if (!engine.hidden)
        engine.suggest = defaultSuggest(engine.scope);
    engine.autoRun = isTrue(field(parsed, "auto"));
    engine.version = integer(field(parsed, "version")).value_or(1);

    engine.tools = Frontmatter::list(field(parsed, "tools"));
    engine.workdir = folderURL(field(parsed, "workdir"));
    engine.timeout = decimal(field(parsed, "timeout"));
    return engine;
}

// The order of the tests decides: an automatic meeting engine that also watches a folder is
// labelled by the meeting.
QString Engine::resultLabel() const
{
    if (autoRun && scope == EngineScope::meeting)
        return QStringLiteral("After every meeting");
    if (watch)
        return QStringLiteral("When a file arrives");
    if (!hidden) {
        // Each kind returns, so only hidden engines get past this switch. One whose watch folder
        // the library refused stays hidden and ends up there too.
        switch (result.kind) {
        case EngineResult::Kind::chat: return QStringLiteral("Answers in chat");
        case EngineResult::Kind::handoff: return QStringLiteral("Saves a hand-off");
        case EngineResult::Kind::action: return QStringLiteral("Prepares ") + EngineResult::appName(result.app);
        }
    }
    if (id == QStringLiteral("prep"))
        return QStringLiteral("Before meetings");
    if (id == QStringLiteral("ideas"))
        return QStringLiteral("Every evening");
    return QStringLiteral("On its own");
}

bool Engine::matches(const QString &query) const
{
    // Typing "/Rec" searches for "rec", and a lone "/" matches every engine.
    const QString q = TextUtils::trimSet(query, QStringLiteral("/ ")).toLower();
    if (q.isEmpty())
        return true;
    return name.toLower().contains(q) || shortcut.toLower().contains(q) || id.toLower().contains(q);
}

// Hashes only some of the fields that equality compares. Equal engines still hash alike; engines
// that differ only in another field, such as the icon, collide and are told apart by ==.
size_t qHash(const Engine &engine, size_t seed)
{
    return qHashMulti(seed, engine.id, engine.name, engine.prompt, engine.url, engine.version, engine.order);
}
