#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// Turns the words in which a due date was said ("tomorrow", "friday", "end of
// week", "2025-03-14", "March 3rd", …) into a moment, relative to when it was
// said. Local calendar and time zone throughout.
namespace PromiseDates {

// madeOn is the moment the phrase was said; without one the memory clock's
// current moment is the base. nullopt for an empty or unknown phrase.
std::optional<QDateTime> parse(const QString &phrase, const std::optional<QDateTime> &madeOn);

// The first written calendar day found in the text, as (month, day); the year,
// if written, is ignored. Forms read (month names in English, full or
// abbreviated to three letters, "Sept" too, any letter case, an optional "."
// after an abbreviation):
//   "Mar 3", "March 3", "March 3rd", "March 3, 2026", "Mar. 3"
//   "3 March", "3rd March", "3rd of March", "3 Mar 2026"
//   "3/14" and "3/14/2026" (month first)
// A match must stand as whole words: "mar3" or "summary 3" find nothing.
// Days that no month has (e.g. "Feb 30", "13/1") find nothing.
std::optional<std::pair<int, int>> findWrittenDay(const QString &text);

} // namespace PromiseDates
