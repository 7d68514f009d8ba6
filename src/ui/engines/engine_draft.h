#pragma once
#include "library/context_library.h"
#include "library/engine.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The editable state of one engine file while the editor is open. The form
// changes its fields; `written(onto:)` turns it back into file text by
// rewriting only the lines of the settings whose written value changed since
// the draft was made (and the prompt when it was edited), so every other line
// of the file keeps its text and place. A plain value, main thread only.
struct EngineDraft
{
    enum class Output { chat, handoff, action };
    static QString outputWord(Output output);
    static std::optional<Output> outputFrom(const QString &word);  // exact words only
    static QList<Output> outputs();

    using Field = ContextLibrary::FieldSetting;

    // What the form edits.
    QString name;
    QString shortcut;
    QString icon;
    QString description;
    EngineScope scope = EngineScope::meeting;
    Output output = Output::chat;
    QString app = QStringLiteral("mail");
    QSet<QString> suggest;
    bool autoRun = false;
    QString model;
    bool voice = false;
    QString prompt;
    // What the form never writes.
    QString id;
    bool hidden = false;
    QString url;
    // The baseline, fixed when the draft is made.
    QString original;
    QStringList inputs;
    QStringList filePlaces;  // the file's own order of places
    QList<Field> start;
    QString startPrompt;

    EngineDraft() = default;
    EngineDraft(const Engine &engine, const QString &text);

    // The ten settings the form owns, in file order, each with the value the
    // form would write (none: the key is to be absent).
    QList<Field> fields() const;
    // `text` with the changed settings and the edited prompt applied.
    QString written(const QString &text) const;
    // The engine the draft written onto `original` parses to; none when it
    // does not parse.
    std::optional<Engine> engine() const;
    // Sets the scope, its default places, and turns off what the new scope
    // cannot have.
    void changeScope(EngineScope scope);

    // One line of text: line feeds become blanks, blanks and tabs trimmed.
    static QString cleaned(const QString &text);
    // The default places of a scope.
    static QSet<QString> defaultPlaces(EngineScope scope);
};
