#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One action item read from a "- [ ] " checklist line of model output.
struct ActionItem
{
    int id = 0;                    // position among the items of one text, from 0
    QString owner;                 // as written; may be empty
    QString task;
    std::optional<QDateTime> due;  // from a trailing "(due …)" parenthesis
    bool include = false;          // proposed for export: the owner is the user or nobody

    bool operator==(const ActionItem &) const = default;

    // The open checklist lines of the text, in order. madeOn is when the text
    // was made; due phrases are read relative to it.
    static QList<ActionItem> parse(const QString &text, const QDateTime &madeOn);
};
