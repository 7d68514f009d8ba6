/*
 * Loads recordings and their reference words and scores a recognised text against them.
 * recordingId() yields the key under which readTranscriptions() files the words, words() turns a
 * text into comparable tokens, and wordErrors() counts the edits between two token lists.
 */
#include "recording/speech_corpus.h"

#include "library/media_file.h"
#include "library/text_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sndfile.h>

#include <algorithm>

namespace SpeechCorpus {

std::optional<std::vector<float>> loadAudio(const QString &path, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    SF_INFO info{};
    // Headerless data tells libsndfile nothing, so its layout is given up front; for other files
    // the format must stay zero.
    if (path.endsWith(".raw", Qt::CaseInsensitive)) {
        info.samplerate = 16000;
        info.channels = 1;
        info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    }
    const int fd = TextUtils::openForReading(path);
    if (fd < 0)
        return fail(path + QStringLiteral(": not a regular file that can be read"));
    // SF_TRUE hands the descriptor over, so sf_close() closes it as well.
    SNDFILE *file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE); // reads: a descriptor from openForReading
    if (!file)
        return fail(path + ": " + QString::fromUtf8(sf_strerror(nullptr)));
    if (info.samplerate != 16000 || info.channels != 1) {
        sf_close(file);
        return fail(QStringLiteral("%1: %2 Hz, %3 channels (16000 Hz mono wanted)")
                        .arg(path)
                        .arg(info.samplerate)
                        .arg(info.channels));
    }
    // Mono makes one frame one sample. A negative count would wrap to a huge size_t, hence the
    // floor at 0.
    std::vector<float> samples(size_t(std::max<sf_count_t>(0, info.frames)));
    const sf_count_t got = sf_readf_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    // Drops the zero tail when fewer frames were read than the header announced.
    samples.resize(size_t(std::max<sf_count_t>(0, got)));
    return samples;
}

// An unreadable file gives an empty hash, and a repeated id keeps its last line.
QHash<QString, QString> readTranscriptions(const QString &path)
{
    QHash<QString, QString> out;
    // The end anchor makes the last parentheses the id: "<s> the(2) cat </s> (a1)" gives "the(2)
    // cat" under "a1".
    static const QRegularExpression line(R"(^\s*(?:<s>)?(.*?)(?:</s>)?\s*\(([^()\s]+)\)\s*$)");
    const QString text = TextUtils::readUtf8(path).value_or(QString());
    for (const QString &l : text.split('\n')) {
        const auto m = line.match(l);
        if (m.hasMatch())
            out.insert(m.captured(2), m.captured(1).trimmed());
    }
    return out;
}

QString recordingId(const QString &path)
{
    // Only the last suffix goes: "a.b.wav" gives "a.b".
    return QFileInfo(path).completeBaseName();
}

QStringList words(const QString &text)
{
    // Removed before the split, which would otherwise turn "the(2)" into "the" and "2".
    static const QRegularExpression variant(R"(\(\d+\))");
    // The apostrophe is not a separator, so "don't" stays one word.
    static const QRegularExpression separators(R"([^\w']+)");
    QString t = text.toLower();
    t.remove(variant);
    return t.split(separators, Qt::SkipEmptyParts);
}

// Edit distance with a single row: row[j] is the cost of turning the reference words so far into
// the first j hypothesis words. For "a b" against "a c" the row goes 0 1 2, then 1 0 1, then 2 1
// 1, so the result is 1.
int wordErrors(const QStringList &reference, const QStringList &hypothesis)
{
    std::vector<int> row(size_t(hypothesis.size() + 1));
    for (int j = 0; j <= hypothesis.size(); ++j)
        row[size_t(j)] = j;
    for (int i = 1; i <= reference.size(); ++i) {
        // Keeps the upper-left value of the previous row, which the next write overwrites.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= hypothesis.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1,
                                       diagonal + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[size_t(hypothesis.size())];
}

} // namespace SpeechCorpus
