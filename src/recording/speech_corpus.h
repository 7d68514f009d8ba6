#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Recordings with known words, for measuring recognition: 16 kHz mono audio
// (WAV or any format libsndfile reads, or headerless 16-bit little-endian
// ".raw") and transcriptions in the sphinx form "<s> words </s> (id)".
namespace SpeechCorpus {

// The samples as floats in [-1, 1]; none when the file cannot be read or is
// not 16 kHz mono.
std::optional<std::vector<float>> loadAudio(const QString &path, QString *error = nullptr);

// id -> words of each "<s> words </s> (id)" line; lines of another form are
// skipped.
QHash<QString, QString> readTranscriptions(const QString &path);

// The id of a recording: its file name without the extension.
QString recordingId(const QString &path);

// Lower-case words without punctuation, and without the decoder's
// alternative-pronunciation marks ("the(2)").
QStringList words(const QString &text);

// Substitutions, insertions and deletions turning `reference` into `hypothesis`.
int wordErrors(const QStringList &reference, const QStringList &hypothesis);

} // namespace SpeechCorpus
