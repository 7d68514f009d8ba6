#include "source_files.h"

#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QStringView>

#include <algorithm>

namespace SourceFiles {

namespace {

bool opens(QChar c)
{
    return c == u'(' || c == u'[' || c == u'{';
}

bool closes(QChar c)
{
    return c == u')' || c == u']' || c == u'}';
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Where the raw string R"delim( … )delim" starting at `at` ends, or -1 when
// none starts there.
qsizetype pastRawString(const QString &text, qsizetype at)
{
    if (text.at(at) != u'R' || at + 1 >= text.size() || text.at(at + 1) != u'"')
        return -1;
    // Its prefixes (u8R, uR, UR, LR) and no other word before it.
    if (at > 0 && isWordChar(text.at(at - 1))
        && !QStringView(text).left(at).endsWith(u"u8") && !QStringView(u"uUL").contains(text.at(at - 1)))
        return -1;
    const qsizetype paren = text.indexOf(u'(', at + 2);
    if (paren < 0 || paren - at - 2 > 16)
        return -1;
    const QString close = u')' + text.mid(at + 2, paren - at - 2) + u'"';
    const qsizetype end = text.indexOf(close, paren + 1);
    return end < 0 ? text.size() : end + close.size();
}

} // namespace

QString srcRoot()
{
    return QFileInfo(QStringLiteral(PELKO_TEST_FIXTURES "/../../src")).canonicalFilePath();
}

QString testsRoot()
{
    return QFileInfo(QStringLiteral(PELKO_TEST_FIXTURES "/..")).canonicalFilePath();
}

QStringList under(const QString &root, const QStringList &suffixes)
{
    QStringList files;
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (std::any_of(suffixes.cbegin(), suffixes.cend(), [&path](const QString &s) { return path.endsWith(s); }))
            files << path;
    }
    files.sort();
    return files;
}

QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QList<File> files(const QString &root, const QStringList &suffixes)
{
    static QHash<QString, QList<File>> read_;
    const QString key = root + QLatin1Char('\n') + suffixes.join(QLatin1Char('\n'));
    if (const auto known = read_.constFind(key); known != read_.cend())
        return *known;
    const QDir folder(root);
    QList<File> found;
    for (const QString &path : under(root, suffixes)) {
        File file{path, folder.relativeFilePath(path), read(path), {}};
        file.code = codeOf(file.text);
        found.append(std::move(file));
    }
    read_.insert(key, found);
    return found;
}

QList<File> filesIn(const QStringList &folders, const QStringList &suffixes)
{
    const QList<File> all = files(srcRoot(), suffixes);
    QList<File> found;
    for (const QString &folder : folders)
        for (const File &file : all)
            if (file.name.startsWith(folder + QLatin1Char('/')))
                found.append(file);
    return found;
}

int lineAt(const QString &text, qsizetype at)
{
    return int(QStringView(text).left(at).count(u'\n')) + 1;
}

qsizetype pastLiteral(const QString &text, qsizetype at)
{
    const qsizetype size = text.size();
    const QChar c = text.at(at);
    const QChar next = at + 1 < size ? text.at(at + 1) : QChar();
    if (c == u'/' && next == u'/') {
        const qsizetype end = text.indexOf(u'\n', at);
        return end < 0 ? size : end;
    }
    if (c == u'/' && next == u'*') {
        const qsizetype end = text.indexOf(QLatin1String("*/"), at + 2);
        return end < 0 ? size : end + 2;
    }
    if (const qsizetype raw = pastRawString(text, at); raw >= 0)
        return raw;
    // A quote after a digit or letter separates digits (1'000).
    if (c == u'"' || c == u'`' || (c == u'\'' && !(at > 0 && isWordChar(text.at(at - 1))))) {
        qsizetype i = at + 1;
        // Only a template string goes on past the end of its line.
        while (i < size && text.at(i) != c && (c == u'`' || text.at(i) != u'\n'))
            i += text.at(i) == u'\\' ? 2 : 1;
        if (i >= size)
            return size;
        return text.at(i) == c ? i + 1 : i;
    }
    return at;
}

QString codeOf(const QString &text)
{
    QString code = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype past = pastLiteral(text, i);
        if (past == i)
            continue;
        const bool comment = text.at(i) == u'/';
        // A literal keeps its quotes, so that it still reads as one.
        for (qsizetype j = comment ? i : i + 1; j < (comment ? past : past - 1); ++j)
            if (code.at(j) != u'\n')
                code[j] = u' ';
        // A raw string reads as a plain one, "…", closed on its first line
        // (its brackets, now blanks, would no longer close it).
        if (text.at(i) == u'R' && text.at(i + 1) == u'"') {
            code[i] = u' ';
            code[i + 1] = u'"';
            code[past - 1] = u' ';
            const qsizetype lineEnd = text.indexOf(u'\n', i);
            code[lineEnd >= 0 && lineEnd < past ? lineEnd - 1 : past - 1] = u'"';
        }
        i = past - 1;
    }
    return code;
}

QString enclosedAt(const QString &text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (const qsizetype past = pastLiteral(text, i); past != i) {
            i = past - 1;
            continue;
        }
        if (opens(text.at(i)))
            ++depth;
        else if (closes(text.at(i)) && --depth == 0)
            return text.mid(open + 1, i - open - 1);
    }
    return text.mid(open + 1);
}

QStringList argumentsAt(const QString &text, qsizetype open)
{
    const QString inside = enclosedAt(text, open);
    if (inside.trimmed().isEmpty())
        return {};
    QStringList arguments;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < inside.size(); ++i) {
        if (const qsizetype past = pastLiteral(inside, i); past != i) {
            i = past - 1;
            continue;
        }
        const QChar c = inside.at(i);
        if (opens(c)) {
            ++depth;
        } else if (closes(c)) {
            --depth;
        } else if (c == u',' && depth == 0) {
            arguments << inside.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    arguments << inside.mid(start).trimmed();
    return arguments;
}

// The place after the brace that closes the one at `open`.
qsizetype pastBlock(const QString &code, qsizetype open)
{
    return open + 2 + enclosedAt(code, open).size();
}

// Where the value of a property set at the first depth of the block
// `{ … }` starts, or -1 when the block does not set it.
qsizetype valueAt(const QString &block, const QString &name)
{
    int depth = 0;
    for (qsizetype i = 0; i < block.size(); ++i) {
        const QChar c = block.at(i);
        if (c == u'{' || c == u'(' || c == u'[')
            ++depth;
        else if (c == u'}' || c == u')' || c == u']')
            --depth;
        else if (depth == 1 && QStringView(block).mid(i).startsWith(name + u':')
                 && (i == 0 || !(block.at(i - 1).isLetterOrNumber() || block.at(i - 1) == u'.'))) {
            qsizetype from = i + name.size() + 1;
            while (from < block.size() && block.at(from) == u' ')
                ++from;
            return from;
        }
    }
    return -1;
}

// The value of a property set at the first depth of the block: a script
// block whole, else its line and the lines going on with it (a ternary
// broken over lines); empty when the block does not set it.
QString propertyOf(const QString &block, const QString &name)
{
    const qsizetype from = valueAt(block, name);
    if (from < 0)
        return {};
    if (block.at(from) == u'{')
        return block.mid(from, enclosedAt(block, from).size() + 2);
    QString value;
    for (qsizetype at = from;;) {
        const qsizetype end = block.indexOf(u'\n', at);
        value += block.mid(at, end < 0 ? -1 : end - at).trimmed();
        if (end < 0)
            break;
        const qsizetype next = end + 1 + (block.mid(end + 1).size() - block.mid(end + 1).trimmed().size());
        if (next >= block.size() || !QStringLiteral("?:|&+").contains(block.at(next)))
            break;
        value += u' ';
        at = next;
    }
    return value;
}

} // namespace SourceFiles
