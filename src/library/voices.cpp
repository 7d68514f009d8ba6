/*
 * Keeps the library's list of voices in step with the markdown files in its voices folder. A
 * reload reads the folder, sorts what it could read and signals only when the result differs from
 * voices_. Both ways of saving write through the same helper, then reload and look the voice up by
 * its id, so the caller gets what the file now holds, not what it passed in.
 */
#include "library/voices.h"

#include "library/context_library.h"
#include "library/frontmatter.h"
#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/library_writes.h"
#include "library/line_breaks.h"
#include "library/shown_text.h"
#include "library/text_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

QString Voice::fileText(const QString &name, const QString &samples)
{
    return QStringLiteral("---\nname: ") + Frontmatter::oneLine(name)
           + QStringLiteral("\n---\nWrite like the samples below. Match their sentence length, rhythm, word choice, "
                            "and how they open and close.\nNever copy a sentence from them word for word.\n\n"
                            "## Samples\n\n")
           + samples;
}

QString ContextLibrary::voicesFolder() const
{
    return root_ + QStringLiteral("/voices");
}

void ContextLibrary::reloadVoices()
{
    QList<Voice> list;
    // Hidden and System list dot files, broken links and special files too, and AllEntries brings
    // folders; what readUtf8 cannot read is passed over below.
    const QFileInfoList entries = QDir(voicesFolder()).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : entries) {
        if (info.suffix() != QStringLiteral("md"))
            continue;
        const auto text = TextUtils::readUtf8(info.filePath());
        if (!text)
            continue;
        const Frontmatter::Parsed parsed = Frontmatter::parse(*text);
        Voice voice;
        // Only the last suffix goes: "my.work.md" gives "my.work", so the id plus ".md" is the
        // file name again.
        voice.id = info.completeBaseName();
        voice.name = ShownText::cut(parsed.fields.value(QStringLiteral("name"), voice.id), ShownText::kName);
        voice.body = parsed.body;
        list.append(voice);
    }
    // Voices whose names compare equal stay in file-name order, so an unchanged folder yields an
    // equal list and no signal.
    std::stable_sort(list.begin(), list.end(),
                     [](const Voice &a, const Voice &b) { return TextUtils::codePointLess(a.name, b.name); });
    if (list == voices_)
        return;
    voices_ = std::move(list);
    emit voicesChanged();
}

namespace {

QString voiceID(const QString &name)
{
    // Names with the same slug share one file: saving "Work!" after "work" replaces it. A name
    // without letters, marks or digits, such as "!!!", leaves an empty slug and takes the fixed
    // id.
    const QString id = TextUtils::slugified(name);
    return id.isEmpty() ? QStringLiteral("my-voice") : id;
}

// Writes the voice's file, keeping the breaks of a file it replaces.
bool writeVoice(const QString &folder, const QString &path, const QString &text, const BackgroundWriter::Disk &disk,
                QString *error)
{
    LibraryWrites::makeFolder(folder);
    if (LineBreaks::writeKeepingBreaks(path, text, disk, error))
        return true;
    // `error` is read here, so it may not be null.
    AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                  QStringLiteral("could not write ") + path + QStringLiteral(": ") + *error);
    return false;
}

} // namespace

std::optional<Voice> ContextLibrary::voiceSaved(const QString &id)
{
    reloadVoices();
    for (const Voice &voice : voices_) {
        if (voice.id == id)
            return voice;
    }
    return std::nullopt;
}

std::optional<Voice> ContextLibrary::saveVoice(const QString &name, const QString &samples)
{
    const QString id = voiceID(name);
    // An older file of the same slug must not make a failed write look saved.
    const QString path = voicesFolder() + QLatin1Char('/') + id + QStringLiteral(".md");
    QString error;
    if (!writeVoice(voicesFolder(), path, Voice::fileText(name, samples), TextUtils::writeAtomically, &error))
        return std::nullopt;
    return voiceSaved(id);
}

void ContextLibrary::saveVoiceInBackground(const QString &name, const QString &samples, QObject *context,
                                           std::function<void(std::optional<Voice>)> done)
{
    const QString id = voiceID(name);
    const QString path = voicesFolder() + QLatin1Char('/') + id + QStringLiteral(".md");
    // The write captures copies and not the library, so it does not need the library to be alive
    // still.
    BackgroundWriter::shared().update(
        path,
        [folder = voicesFolder(), path, text = Voice::fileText(name, samples)](const BackgroundWriter::Disk &disk,
                                                                              QString *error) {
            return writeVoice(folder, path, text, disk, error);
        },
        context,
        [self = QPointer<ContextLibrary>(this), id, done](bool ok, const QString &) {
            // A failed write or a library that has gone gives nullopt; `done` is called unchecked,
            // so it must be set.
            done(ok && self ? self->voiceSaved(id) : std::nullopt);
        });
}
