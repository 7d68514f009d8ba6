/*
 * Turns a markdown answer into slide images in the capture's folder, and keeps the profile photo
 * drawn on them. The answer is split into sections, a section's title picks the set, and its body
 * is parsed into slides, which are drawn, encoded as PNG and written. A .style file beside the
 * images holds a fingerprint of the look they were drawn in; comparing it with the current one
 * tells whether they are out of date. Look and fingerprint are taken in the call that asks for an
 * export, before the work is queued on the background writer. Storing and removing the photo go
 * through the same writer.
 */
#include "ui/handoffs/slides.h"

#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/library_writes.h"
#include "library/settings.h"
#include "library/media_file.h"
#include "library/text_utils.h"
#include "ui/kit/markdown_section.h"
#include "ui/handoffs/slide_canvas.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <pwd.h>
#include <unistd.h>

namespace SlideSets {

// fromRaw searches this list only, so a set left out of it could not be found by its name.
const QList<SlideSet> &all()
{
    static const QList<SlideSet> list{SlideSet::carousel, SlideSet::tiktok};
    return list;
}

// These names also begin the image file names, and files() filters by them, so changing one would
// hide the images already exported under it.
QString raw(SlideSet set)
{
    return set == SlideSet::carousel ? QStringLiteral("carousel") : QStringLiteral("tiktok");
}

std::optional<SlideSet> fromRaw(const QString &raw)
{
    for (SlideSet set : all()) {
        if (SlideSets::raw(set) == raw)
            return set;
    }
    return std::nullopt;
}

QSize size(SlideSet set)
{
    return set == SlideSet::carousel ? QSize(1080, 1350) : QSize(1080, 1920);
}

// Ignores case and tests for TikTok first, so a title with both words, such as "TikTok carousel",
// gives the TikTok set.
std::optional<SlideSet> matching(const QString &title)
{
    const QString lower = title.toLower();
    if (lower.contains(QLatin1String("tiktok")) || lower.contains(QLatin1String("slideshow")))
        return SlideSet::tiktok;
    if (lower.contains(QLatin1String("carousel")))
        return SlideSet::carousel;
    return std::nullopt;
}

} // namespace SlideSets

namespace SlideStyles {
QString raw(SlideStyle style)
{
    return style == SlideStyle::bold ? QStringLiteral("bold") : QStringLiteral("tweet");
}
} // namespace SlideStyles

// The paragraphs keep their bold markers and line breaks, while headline and support are plain
// single lines. From "**Big idea**", "One\ntwo" and "Three" come the headline "Big idea" and the
// support "One two Three". An empty list leaves both empty.
Slide Slide::fromParagraphs(const QStringList &paragraphs)
{
    Slide slide;
    slide.paragraphs = paragraphs;
    QStringList cleaned;
    for (const QString &p : paragraphs)
        cleaned << QString(p).remove(QLatin1String("**")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!cleaned.isEmpty()) {
        slide.headline = cleaned.takeFirst();
        slide.support = cleaned.join(QLatin1Char(' '));
    }
    return slide;
}

namespace Slides {

namespace {

const QString kTag = QStringLiteral("slides");

// True for a line that is bold as a whole. Five characters are the least that hold two markers and
// some text, which rules out "****". "**Save** time **now**" begins and ends with markers too, but
// has more of them inside, so it is ordinary text.
bool isHeadline(const QString &line)
{
    if (MarkdownLines::characterCount(line) < 5 || !line.startsWith(QLatin1String("**"))
        || !line.endsWith(QLatin1String("**")))
        return false;
    return !line.mid(2, line.size() - 4).contains(QLatin1String("**"));
}

// Empty bytes stand for a failed encoding, and the callers test for that before they write.
QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

QString libraryRoot()
{
    return ContextLibrary::shared().root();
}

} // namespace

QString fullUserName()
{
    // The reentrant form: the settings' slide preview is drawn off the main
    // thread, and agent runs ask for the user's shell on theirs.
    passwd entry{};
    passwd *pw = nullptr;
    // The strings in the entry point into this buffer, so they are copied into QStrings before the
    // function returns. An entry too long for it makes the call fail, and USER is used instead.
    char buffer[4096];
    // getpwuid_r also returns 0 when the user has no entry and then leaves pw null, so both are
    // tested.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &pw) == 0 && pw) {
        const QString gecos = QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : "");
        // The field holds comma-separated parts with the full name first: "Full Name,Room 1" gives
        // "Full Name". When that part is blank the login name is used.
        const QString full = MarkdownLines::trimBlanks(gecos.section(QLatin1Char(','), 0, 0));
        if (!full.isEmpty())
            return full;
        if (pw->pw_name && *pw->pw_name)
            return QString::fromLocal8Bit(pw->pw_name);
    }
    return qEnvironmentVariable("USER");
}

QString name()
{
    const QString stored = MarkdownLines::trimBlanks(Settings::shared().string(QStringLiteral("slideName")));
    return stored.isEmpty() ? fullUserName() : stored;
}

QString handle()
{
    const QString stored = MarkdownLines::trimBlanks(Settings::shared().string(QStringLiteral("slideHandle")));
    // An empty handle stays empty; otherwise a lone "@" would be drawn.
    if (stored.isEmpty() || stored.startsWith(QLatin1Char('@')))
        return stored;
    return QLatin1Char('@') + stored;
}

QString photoPath()
{
    return libraryRoot() + QStringLiteral("/profile-photo.png");
}

SlideLook look()
{
    Settings &settings = Settings::shared();
    SlideLook look;
    // Any value other than "bold", including an unset one, means the tweet style.
    look.style = settings.string(QStringLiteral("slideStyle")) == QLatin1String("bold") ? SlideStyle::bold
                                                                                        : SlideStyle::tweet;
    look.ground = settings.string(QStringLiteral("slideGround"));
    look.name = name();
    look.handle = handle();
    look.verified = settings.flag(QStringLiteral("slideVerified"));
    // A photo that is missing or cannot be decoded leaves look.photo as it was built, and the rest
    // of the look still holds.
    if (const auto bytes = TextUtils::readFile(photoPath())) {
        const QImage photo = QImage::fromData(*bytes);
        if (!photo.isNull())
            look.photo = photo;
    }
    return look;
}

// The fingerprint of the look: its parts joined by "|", so a change in one of them marks the
// exported images as out of date. The photo takes part through its modification time, because its
// path stays the same when it is replaced.
QString style()
{
    const SlideLook current = look();
    const QFileInfo photo(photoPath());
    // Stays 0 without a photo, so adding the first one or removing it changes the fingerprint too.
    qint64 seconds = 0;
    if (photo.exists() && photo.lastModified().isValid())
        seconds = photo.lastModified().toSecsSinceEpoch();
    return QStringList{SlideStyles::raw(current.style), current.ground, current.name, current.handle,
                       current.verified ? QStringLiteral("true") : QStringLiteral("false"), QString::number(seconds)}
        .join(QLatin1Char('|'));
}

// Each "### " line starts a slide, and its own text is dropped. "### 1", "**Hook**", "line a",
// "line b", a blank line and "- point" give one slide with three paragraphs: "**Hook**", "line
// a\nline b" and "point".
QList<Slide> parse(const QString &markdown)
{
    QList<QStringList> groups;
    std::optional<QStringList> current;
    // True while the next text line belongs to the paragraph before it. Slide headings, blank
    // lines and headlines end that.
    bool continues = false;

    for (const QString &raw : MarkdownLines::cut(markdown)) {
        QString line = MarkdownLines::trimBlanks(raw);
        if (line.startsWith(QLatin1String("### "))) {
            if (current)
                groups.append(*current);
            current = QStringList();
            continues = false;
            continue;
        }
        if (!current)
            continue;  // before the first slide heading
        if (line.isEmpty()) {
            continues = false;
            continue;
        }
        // The marker goes before the headline test, so "- **Hook**" counts as a headline. All
        // three markers are two characters long, and at most one is taken off.
        for (const QString &marker : {QStringLiteral("- "), QStringLiteral("* "), QStringLiteral("\u2022 ")}) {
            if (line.startsWith(marker)) {
                line.remove(0, 2);
                break;
            }
        }
        if (isHeadline(line)) {
            current->append(line);
            continues = false;
            continue;
        }
        // List items on neighbouring lines are joined as well: "- a" followed by "- b" is one
        // paragraph, "a\nb". A blank line between them makes two.
        if (continues && !current->isEmpty())
            current->last() += QLatin1Char('\n') + line;
        else
            current->append(line);
        continues = true;
    }
    // No heading follows the last slide, so it is added here.
    if (current)
        groups.append(*current);

    QList<Slide> slides;
    for (const QStringList &group : groups) {
        // A heading with nothing under it makes no slide, so it takes up no number in the set
        // either.
        if (!group.isEmpty())
            slides.append(Slide::fromParagraphs(group));
    }
    return slides;
}

QMap<SlideSet, QList<Slide>> sets(const QString &answer)
{
    QMap<SlideSet, QList<Slide>> result;
    for (const MarkdownSection &section : MarkdownSection::split(answer)) {
        const auto set = SlideSets::matching(section.title);
        // The first section that yields slides for a set wins. One that matched but held none is
        // not inserted, so a later section can still supply the set.
        if (!set || result.contains(*set))
            continue;
        const QList<Slide> slides = parse(section.body);
        if (!slides.isEmpty())
            result.insert(*set, slides);
    }
    return result;
}

QString folder(const CaptureRecord &record)
{
    return record.folder + QStringLiteral("/handoffs/slides");
}

QString fileName(SlideSet set, int index)
{
    // Index 0 of the carousel is carousel-01.png. The leading zero makes the order of names in
    // files() the order of slides, up to 99 of them.
    return QStringLiteral("%1-%2.png").arg(SlideSets::raw(set)).arg(index + 1, 2, 10, QLatin1Char('0'));
}

namespace {

// The export itself, on whatever thread runs it: the look and its
// fingerprint are taken where the settings live, and every file goes
// through `write`.
QStringList exportAs(const QString &answer, const CaptureRecord &record, const SlideLook &current,
                     const QString &fingerprint, const BackgroundWriter::Disk &write)
{
    const QString dir = folder(record);
    // Through a capture folder that links out nothing is made, removed or
    // written (the refusal is logged).
    if (!LibraryWrites::makeFolder(dir))
        return {};
    const QStringList old = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // files() lists whatever lies in the folder, so old images have to go first: a set that shrank
    // from seven slides to five would otherwise keep 06 and 07. The .style file has another suffix
    // and stays.
    for (const QString &entry : old) {
        if (QFileInfo(entry).suffix() == QLatin1String("png"))
            QFile::remove(dir + QLatin1Char('/') + entry);
    }

    const auto all = sets(answer);
    QStringList written;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QList<Slide> &slides = it.value();
        for (int i = 0; i < slides.size(); ++i) {
            const QImage image = AnySlideCanvas{slides[i], i, int(slides.size()), it.key(), current}.render();
            // A slide that cannot be drawn or encoded is skipped. The others keep their numbers,
            // since the name comes from the position and not from how many were written.
            if (image.isNull())
                continue;
            const QByteArray png = pngBytes(image);
            if (png.isEmpty())
                continue;
            const QString path = dir + QLatin1Char('/') + fileName(it.key(), i);
            QString error;
            if (write(path, png, &error))
                written.append(path);
        }
    }

    QString error;
    // Written after the images, and also when the answer held no slides, so that a later export
    // with onlyIfNeeded finds a matching fingerprint and does not repeat the work.
    write(dir + QStringLiteral("/.style"), fingerprint.toUtf8(), &error);
    AppLog::write(QStringLiteral("INFO"), kTag,
                  QStringLiteral("exported %1 slides for %2").arg(written.size()).arg(record.id()));
    return written;
}

// Stores the centred square of the picture at `path` as a 400×400 PNG at
// `stored`, through `write`; false (the old photo kept) when any step fails.
bool storePhoto(const QString &path, const QString &stored, const BackgroundWriter::Disk &write)
{
    if (!TextUtils::isRegularFile(path))
        return false;
    QImageReader reader(path); // reads: after isRegularFile
    // Has to be set before read(): it turns the picture upright by its stored orientation, and the
    // crop below uses the turned width and height.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;

    // A 1200 × 800 picture gives a side of 800 and a square starting at x = 200, y = 0, so 200
    // pixels are cut off on the left and on the right.
    const int side = std::min(picture.width(), picture.height());
    const QRect square((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
    QImage photo(400, 400, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and a picture with transparent parts would let them
    // show through.
    photo.fill(Qt::transparent);
    {
        // The block ends the painter before the image is encoded below.
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 400, 400), picture, square);
    }
    const QByteArray png = pngBytes(photo);
    if (png.isEmpty())
        return false;

    LibraryWrites::makeFolder(QFileInfo(stored).path());
    QString error;
    if (!write(stored, png, &error))
        return false;
    AppLog::write(QStringLiteral("INFO"), kTag, QStringLiteral("saved profile photo"));
    return true;
}

std::optional<QString> storedStyle(const CaptureRecord &record)
{
    return TextUtils::readUtf8(folder(record) + QStringLiteral("/.style"), TextUtils::kMetadataReadCap);
}

} // namespace

void exportInBackground(const QString &answer, const CaptureRecord &record, bool onlyIfNeeded, QObject *context,
                        std::function<void()> done)
{
    // Taken now and copied into the task, so a setting changed while the export waits its turn
    // does not alter its images.
    const SlideLook current = look();
    const QString fingerprint = style();
    // In the turn of the folder's fingerprint: one export of a capture at a
    // time, in the order asked.
    BackgroundWriter::shared().update(
        folder(record) + QStringLiteral("/.style"),
        [answer, record, current, fingerprint, onlyIfNeeded](const BackgroundWriter::Disk &write, QString *) {
            // Checked inside the task, not before queuing: of two requests in a row with the same
            // look, the second finds the fingerprint written by the first and skips the work. A
            // capture with no stored fingerprint compares as different and is exported.
            if (!onlyIfNeeded || storedStyle(record) != fingerprint)
                exportAs(answer, record, current, fingerprint, write);
            return true;
        },
        context, [done = std::move(done)](bool, const QString &) {
            // Runs after a skipped export as well, and carries no result. Calling an empty
            // std::function would throw, hence the test.
            if (done)
                done();
        });
}

// Works on the calling thread and reads two files there: the stored fingerprint and, through
// style(), the profile photo.
bool needsExport(const CaptureRecord &record)
{
    const auto stored = storedStyle(record);
    return !stored || *stored != style();
}

QStringList files(const CaptureRecord &record, SlideSet set)
{
    const QString dir = folder(record);
    const QString prefix = SlideSets::raw(set) + QLatin1Char('-');
    QStringList names;
    for (const QString &entry : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // The dash belongs to the prefix, so only names built by fileName() for this set are meant
        // to match. A folder that does not exist gives an empty list.
        if (QFileInfo(entry).suffix() == QLatin1String("png") && entry.startsWith(prefix))
            names.append(entry);
    }
    std::sort(names.begin(), names.end());
    QStringList paths;
    for (const QString &n : names)
        paths.append(dir + QLatin1Char('/') + n);
    return paths;
}

// `done` must hold a function, as it is called without a test. It gets false when the file is no
// picture or the write fails.
void setPhotoInBackground(const QString &path, QObject *context, std::function<void(bool stored)> done)
{
    // Worked out before queuing: it is both the file whose turn the task waits for and the place
    // the photo is written to.
    const QString stored = photoPath();
    BackgroundWriter::shared().update(
        stored,
        [path, stored](const BackgroundWriter::Disk &write, QString *error) {
            if (storePhoto(path, stored, write))
                return true;
            *error = QStringLiteral("not a picture that could be stored");
            return false;
        },
        context, [done = std::move(done)](bool ok, const QString &) { done(ok); });
}

void removePhotoInBackground(QObject *context, std::function<void(bool removed)> done)
{
    BackgroundWriter::shared().remove(photoPath(), context,
                                      [done = std::move(done)](bool ok, const QString &error) {
                                          // The reason is logged here because `done` is told only
                                          // whether the removal worked.
                                          if (!ok)
                                              AppLog::write(QStringLiteral("ERROR"), kTag,
                                                            QStringLiteral("could not remove the profile photo: ") + error);
                                          done(ok);
                                      });
}

} // namespace Slides
