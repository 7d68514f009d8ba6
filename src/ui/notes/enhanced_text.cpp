/*
 * Turns enhanced notes into rows and finds in each line the stretch that echoes something the user
 * typed. New markdown goes through rebuild(), which cuts it into blocks; new user text goes
 * through wordSets(), which keeps the words of each typed line. The two meet in data(), where
 * line() cleans a row's text, mineSpan() picks the best matching typed line and styled() colours
 * the resulting runs. Matching therefore happens when a row is asked for, with whatever notes_
 * holds then.
 */
#include "ui/notes/enhanced_text.h"

#include "library/text_utils.h"
#include "ui/kit/theme.h"

#include "agents/long_reply.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace EnhancedText {

// Built once, on the first call. Entries have to be lower case, because they are compared with the
// lower-cased words of tokens().
const QSet<QString> &stopwords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *w : {"the", "and", "with", "for", "that", "this", "our", "you", "are", "was", "but",
                              "not", "from", "have", "has", "will", "can", "into", "about", "what", "when",
                              "which", "who", "how", "its", "she", "her", "his", "him", "they", "them", "their",
                              "we", "us", "it", "is", "a", "an", "to", "of", "in", "on", "by", "at", "or", "as",
                              "be", "so", "if", "do", "did", "does", "should", "would", "could", "all", "any"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

QList<Block> blocks(const QString &markdown)
{
    QList<Block> result;
    for (const QString &raw : markdown.split(QLatin1Char('\n'))) {
        const QString line = TextUtils::trimSpacesAndTabs(raw);
        if (line.isEmpty())
            continue;
        Block block;
        // Blank lines take no number, so an id equals the block's place in the list: "# Plan", an
        // empty line and "- [x] Call Ann" give heading 0 and task 1. rebuild() relies on this for
        // the id of its extra row.
        block.id = int(result.size());
        if (line.startsWith(QLatin1Char('#'))) {
            block.kind = Block::Kind::heading;
            block.text = TextUtils::trimSet(line, QStringLiteral(" \t#"));
        } else if (line.startsWith(QLatin1String("- [ ] ")) || line.startsWith(QLatin1String("- [x] "))) {
            // Tasks are tested before bullets because "- [ ] " also begins with "- ". The six
            // marker characters go, and with them whether the box was ticked.
            block.kind = Block::Kind::task;
            block.text = line.mid(6);
        } else if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
            block.kind = Block::Kind::bullet;
            block.text = line.mid(2);
        } else {
            block.text = line;
        }
        result.append(block);
    }
    return result;
}

QList<Token> tokens(const QString &text)
{
    // Letters and digits of any script count, and a straight apostrophe stays inside its word, so
    // "don't" is one token.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}']+"));
    QList<Token> result;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // Start and length come from the match in the original text, not from the lower-cased
        // word, so mineSpan() can cut the line with them.
        result.append({match.captured().toLower(), int(match.capturedStart()), int(match.capturedLength())});
    }
    return result;
}

QList<Note> wordSets(const QString &notes)
{
    QList<Note> result;
    if (notes.isEmpty())
        return result;
    for (const QString &line : notes.split(QLatin1Char('\n'))) {
        Note note;
        for (const Token &token : tokens(line)) {
            note.all.insert(token.word);
            if (token.word.size() > 2 && !stopwords().contains(token.word))
                note.content.insert(token.word);
        }
        // A single content word would score 1.0 against every line that mentions it. The minimum
        // also keeps the division in mineSpan() away from zero.
        if (note.content.size() >= 2)
            result.append(note);
    }
    return result;
}

// Scores each note by the share of its content words found in the line. With the note "call ann
// budget friday", the line "We call Ann about budget." holds 3 of 4, which is 0.75 and just
// enough; 2 of 3 would not be. The span then runs from "call" to "budget" with the full stop,
// start 3 and length 22.
std::optional<Span> mineSpan(const QString &line, const QList<Note> &notes)
{
    const QList<Token> words = tokens(line);
    if (words.isEmpty() || notes.isEmpty())
        return std::nullopt;
    QSet<QString> present;
    for (const Token &t : words)
        present.insert(t.word);

    const Note *best = nullptr;
    double bestScore = -1;
    for (const Note &note : notes) {
        int found = 0;
        for (const QString &w : note.content)
            found += present.contains(w) ? 1 : 0;
        const double score = double(found) / double(note.content.size());
        // Strictly greater, so the earlier of two equally good notes wins.
        if (score > bestScore) {
            bestScore = score;
            best = &note;
        }
    }
    if (!best || bestScore < 0.75)
        return std::nullopt;

    int first = -1, last = -1;
    // Only the first occurrence of each content word sets the ends, so a word repeated later in
    // the line doesn't stretch the span.
    QSet<QString> seen;
    for (int i = 0; i < words.size(); ++i) {
        const QString &w = words[i].word;
        if (!best->content.contains(w) || seen.contains(w))
            continue;
        seen.insert(w);
        if (first < 0)
            first = i;
        last = i;
    }
    if (first < 0)
        return std::nullopt;
    // Widening accepts the note's stop words and short words too, so a typed "the" just before the
    // match is marked with it. It stops at the first word the note lacks.
    while (first > 0 && best->all.contains(words[first - 1].word))
        --first;
    while (last + 1 < words.size() && best->all.contains(words[last + 1].word))
        ++last;

    const int start = words[first].start;
    int end = words[last].start + words[last].length;
    // One closing mark right after the last word joins the span.
    if (end < line.size() && QStringLiteral(".?!").contains(line[end]))
        ++end;
    return Span{start, end - start};
}

QString clean(const QString &line)
{
    QString text = line;
    text.remove(QStringLiteral("**"));
    text.remove(QLatin1Char('`'));
    return text;
}

QList<Run> line(const QString &text, const QList<Note> &notes)
{
    // Cleaning comes before matching because the span's offsets are used to cut the cleaned text.
    // Joined together, the runs give back exactly that text; empty pieces before or after the span
    // are left out.
    const QString cleaned = clean(text);
    const auto span = mineSpan(cleaned, notes);
    if (!span)
        return {Run{cleaned, false}};
    QList<Run> runs;
    if (span->start > 0)
        runs.append({cleaned.left(span->start), false});
    runs.append({cleaned.mid(span->start, span->length), true});
    if (span->start + span->length < cleaned.size())
        runs.append({cleaned.mid(span->start + span->length), false});
    return runs;
}

} // namespace EnhancedText

void EnhancedTextModel::setMarkdown(const QString &text)
{
    if (text == markdown_)
        return;
    markdown_ = text;
    rebuild();
    emit changed();
}

void EnhancedTextModel::setMine(const QString &text)
{
    if (text == mine_)
        return;
    mine_ = text;
    // Typing in the user's own notes changes only which words are theirs:
    // the rows stay, and the view redraws those it has made.
    notes_ = EnhancedText::wordSets(mine_);
    // notes_ has to be replaced before this signal, since data() styles rows from it. The check
    // avoids building indexes for an empty list.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
    emit changed();
}

void EnhancedTextModel::rebuild()
{
    // Runaway notes show their first part and a line saying so; the whole
    // stays in the capture's folder.
    const QString shown = LongReply::head(markdown_);
    QList<EnhancedText::Block> blocks = EnhancedText::blocks(shown);
    // A shorter head means the text was cut, so one paragraph with the next free id is added to
    // say so.
    if (shown.size() < markdown_.size()) {
        const int id = blocks.isEmpty() ? 0 : blocks.last().id + 1;
        blocks.append({id, EnhancedText::Block::Kind::paragraph,
                       LongReply::cutNote(shown.size(), markdown_.size())
                           + QStringLiteral(" Copy takes all of it, and the capture's folder keeps it whole.")});
    }
    // Counted before the lambda below moves the blocks out of the local list.
    const qsizetype total = blocks.size();
    replaceRows(
        [&] {
            blocks_ = std::move(blocks);
            notes_ = EnhancedText::wordSets(mine_);
        },
        total);
}

QHash<int, QByteArray> EnhancedTextModel::roleNames() const
{
    // The role number has to match the one data() tests for.
    return {{Qt::UserRole + 1, "modelData"}};
}

QString EnhancedTextModel::styled(const QList<EnhancedText::Run> &runs)
{
    QString html;
    for (const auto &run : runs) {
        const QColor colour = run.mine ? Theme::shared().ink() : Theme::shared().inkAdded();
        // The two-argument arg() fills both places in one pass, so a "%1" inside the notes stays
        // as typed.
        html += QStringLiteral("<font color=\"%1\">%2</font>")
                    .arg(colour.name(QColor::HexArgb), run.text.toHtmlEscaped());
    }
    return html;
}

QVariant EnhancedTextModel::data(const QModelIndex &index, int role) const
{
    if (!isShown(index) || role != Qt::UserRole + 1)
        return {};
    // Indexed by Block::Kind, so the order here must follow the enum's.
    static const char *kinds[] = {"heading", "bullet", "task", "paragraph"};
    const EnhancedText::Block &block = blocks_.at(index.row());
    QVariantMap row;
    row[QStringLiteral("id")] = block.id;
    row[QStringLiteral("kind")] = QString::fromLatin1(kinds[int(block.kind)]);
    row[QStringLiteral("text")] = block.text;
    // Headings are not matched against the user's words, and their rows have no "styled" key.
    if (block.kind != EnhancedText::Block::Kind::heading)
        row[QStringLiteral("styled")] = styled(EnhancedText::line(block.text, notes_));
    return row;
}
