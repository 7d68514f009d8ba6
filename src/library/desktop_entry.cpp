/*
 * Turns the bytes of a .desktop file into a DesktopEntry. The reader loads the file under a size
 * cap and hands its bytes to the parser, which walks the lines once, skips what lies outside the
 * wanted group and fills the entry key by key from unescaped values. The given id and path are
 * stored as they come.
 */
#include "library/desktop_entry.h"

#include "library/shown_text.h"
#include "library/text_utils.h"

#include <QFileInfo>
#include <QStringTokenizer>

namespace {

// Reads the value once from left to right, so what one escape yields never starts another: two
// backslashes and an n give a backslash and an n, not a line break. A backslash at the very end
// stays.
QString unescaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += next; break;
        }
    }
    return out;
}

// The program an Exec line starts: its first word, quotes removed, without folder.
QString program(const QString &exec)
{
    QString first = exec.trimmed();
    if (first.startsWith(QLatin1Char('"'))) {
        // For "/opt/a b/run" %U the closing quote is at 13, so mid(1, 12) gives /opt/a b/run and
        // the result is run. Without a closing quote, -1 takes the rest.
        const qsizetype end = first.indexOf(QLatin1Char('"'), 1);
        first = first.mid(1, end < 0 ? -1 : end - 1);
    } else {
        first = first.section(QLatin1Char(' '), 0, 0);
    }
    return QFileInfo(first).fileName();
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString &path, const QString &id)
{
    // Anything can sit in an applications folder: a link to a device, a FIFO,
    // a huge file. Those are skipped (and logged) by the bounded reader.
    const auto bytes = TextUtils::readFile(path, TextUtils::kMetadataReadCap);
    if (!bytes)
        return std::nullopt;
    return parse(*bytes, path, id);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray &bytes, const QString &path, const QString &id)
{
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    bool inGroup = false, sawGroup = false;
    // Invalid UTF-8 is replaced, not refused: a name with a stray byte still
    // finds its app.
    const QString text = QString::fromUtf8(bytes);
    // The tokenizer hands out views into text, which must outlive the loop. Trimming also takes
    // the CR off lines ending in CR LF.
    for (const QStringView raw : QStringTokenizer(text, QLatin1Char('\n'))) {
        const QString line = raw.trimmed().toString();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (sawGroup)
                break;  // only the first group counts
            // Other groups ahead of the wanted one are passed over: sawGroup turns true only on an
            // exact match.
            inGroup = line == QStringLiteral("[Desktop Entry]");
            sawGroup = inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Trimmed before unescaping, so a leading \s survives as a real space.
        const QString value = unescaped(line.mid(eq + 1).trimmed());
        if (key == QStringLiteral("Name"))
            entry.name = ShownText::cut(value, ShownText::kName);  // shown in the app's lists
        else if (key == QStringLiteral("Icon"))
            entry.icon = value;
        else if (key == QStringLiteral("StartupWMClass"))
            entry.startupWMClass = value;
        else if (key == QStringLiteral("Exec")) {
            entry.exec = program(value);
            entry.command = value;
        } else if (key == QStringLiteral("MimeType")) {
            // A repeated key replaces the earlier list instead of adding to it.
            entry.mimeTypes.clear();
            for (const QString &type : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                if (!type.trimmed().isEmpty())
                    entry.mimeTypes.append(type.trimmed());
            }
        } else if (key == QStringLiteral("Hidden")) {
            entry.hidden = value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
        }
    }
    if (!sawGroup)
        return std::nullopt;
    return entry;
}
