#pragma once
#include <QString>
#include <QStringView>

#include <optional>

// Small text helpers shared by every memory file reader and writer.
namespace MemoryText {

// The form of a value written into a one-line format (a promise, an idea, a
// timeline bullet, a field): every line break becomes a blank (Frontmatter::oneLine), so the value can
// never split its line and cut it off from its "^" identifier.
QString oneLine(const QString &text);

// oneLine, and a middle dot that touches a blank or an end of the value
// becomes "-": a value can then never hold the " · " that separates the
// pieces of a promise, idea or timeline line ("l·l" inside a word stays).
QString inlineValue(const QString &text);

// True when the text is exactly a day written as four digits, "-", two
// digits, "-", two digits (ASCII digits only).
bool isDayPattern(QStringView text);

// The " ^id" that ends a promise or idea line: one whitespace character of
// any kind, "^", then letters, digits and "-" to the very end. Returns the
// identifier and cuts the suffix off the body; nullopt leaves the body alone.
std::optional<QString> takeIdentifierSuffix(QString &body);

// The identifier of a line written without one: prefix and a hash of the
// trimmed line, stable while the program runs (never written to a file).
QString fallbackIdentifier(const QString &prefix, const QString &trimmedLine);

} // namespace MemoryText
