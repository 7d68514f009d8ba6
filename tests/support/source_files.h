#pragma once
// The checkout's own sources, for the tests that read them all: the files
// under a folder, their text, and the pieces of code such a test looks at.
#include <QString>
#include <QList>
#include <QStringList>

namespace SourceFiles {

// The checkout's src/ and tests/ folders.
QString srcRoot();
QString testsRoot();

// Every file below `root` whose name ends in one of `suffixes` (".cpp",
// ".qml", …), as full paths in sorted order.
QStringList under(const QString &root, const QStringList &suffixes);

// A file's text.
QString read(const QString &path);

// A source file as the audits read it.
struct File
{
    QString path;  // in full
    QString name;  // below the folder walked ("pages/person_page.cpp")
    QString text;
    QString code;  // codeOf(text)
};
// Every file below `root` whose name ends in one of `suffixes`, read, in
// sorted order of their paths. Read once per folder and suffixes for a test
// run: the audits that walk the tree in several test functions share it.
QList<File> files(const QString &root, const QStringList &suffixes);
// The same for the sources below the named folders of src/ ("ui", "app"),
// folder by folder, each named below src/ ("ui/pages/person_page.h").
QList<File> filesIn(const QStringList &folders, const QStringList &suffixes);

// The line, counted from 1, of the place `at` in `text`.
int lineAt(const QString &text, qsizetype at);

// Where the comment or literal starting at `at` ends (the place after it):
// a // or /* */ comment, a "string", a 'character' (a QML 'string'), a
// `template` or a raw string. `at` itself when none starts there.
qsizetype pastLiteral(const QString &text, qsizetype at);

// `text` with its comments and the insides of its literals blanked (line
// breaks kept), so that places and lines stay where they were.
QString codeOf(const QString &text);

// The text between the bracket at `open` ("(", "[" or "{") and the one that
// closes it, brackets of every kind matched and literals and comments
// skipped; the rest of the text when none closes it.
QString enclosedAt(const QString &text, qsizetype open);

// The arguments of the call whose opening parenthesis is at `open`, split
// at its own commas and trimmed.
QStringList argumentsAt(const QString &text, qsizetype open);

// The place after the brace that closes the one at `open`.
qsizetype pastBlock(const QString &code, qsizetype open);

// Where the value of a property set at the first depth of the QML block
// `{ … }` starts, or -1 when the block does not set it.
qsizetype valueAt(const QString &block, const QString &name);

// The value of a property set at the first depth of the QML block: a script
// block whole, else its line and the lines going on with it (a ternary
// broken over lines); empty when the block does not set it.
QString propertyOf(const QString &block, const QString &name);

} // namespace SourceFiles
