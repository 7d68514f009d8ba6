#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// Where an engine runs.
enum class EngineScope { meeting, library, person, company, selection };

namespace EngineScopes {
QString raw(EngineScope scope);
std::optional<EngineScope> fromRaw(const QString &raw);  // exact, lower-case
QList<EngineScope> all();
}

// What an engine produces: a chat answer, a hand-off file, or an action
// prepared for an app (`app` holds the lower-cased app name).
struct EngineResult
{
    enum class Kind { action, chat, handoff };
    Kind kind = Kind::handoff;
    QString app;  // only for action

    static EngineResult action(const QString &app) { return {Kind::action, app}; }
    static EngineResult chat() { return {Kind::chat, {}}; }
    static EngineResult handoff() { return {Kind::handoff, {}}; }

    // Reads a "result" value: "chat", "action: <app>", anything else is handoff.
    static EngineResult parsing(const std::optional<QString> &value);
    // "Email" for mail/email, otherwise every word capitalised.
    static QString appName(const QString &app);

    bool operator==(const EngineResult &) const = default;
};

size_t qHash(const EngineResult &result, size_t seed = 0);

// One saved prompt, read from a markdown file in the library's "engines" folder.
struct Engine
{
    struct LoadError
    {
        QString message;  // shown to the user as it is
        bool operator==(const LoadError &) const = default;
    };
    // Either the engine or why the file was refused.
    using ParseResult = std::variant<Engine, LoadError>;

    QString id;
    QString name;
    QString icon = QStringLiteral("wand.and.stars");
    QString description;
    QString model = QStringLiteral("sonnet");
    bool usesVoice = false;
    qint64 order = 100;
    bool hidden = false;
    QString prompt;
    QString shortcut;
    EngineScope scope = EngineScope::meeting;
    EngineResult result;
    QStringList suggest;
    bool autoRun = false;  // the "auto" key: run after every meeting
    QStringList inputs;
    qint64 version = 1;
    QString url;  // absolute path of the engine file
    std::optional<QString> watch;
    QStringList tools;
    std::optional<QString> workdir;
    std::optional<double> timeout;

    bool operator==(const Engine &) const = default;

    static ParseResult parse(const QString &text, const QString &path);

    // "~/x" and "/x" become absolute folder paths; anything else is none.
    static std::optional<QString> folderURL(const std::optional<QString> &value);
    // An integer with an optional "+" or "-" sign, nothing else.
    static std::optional<qint64> integer(const std::optional<QString> &value);

    // One line telling when or how the engine runs.
    QString resultLabel() const;
    // The search test of engine pickers: name, shortcut or id contain the query.
    bool matches(const QString &query) const;
};

size_t qHash(const Engine &engine, size_t seed = 0);

namespace EngineErrors {
inline constexpr const char *missingBlock = "missing the --- frontmatter block at the top";
inline constexpr const char *missingName = "frontmatter needs a \"name:\" line";
inline constexpr const char *emptyPrompt = "the prompt below the frontmatter is empty";
}
