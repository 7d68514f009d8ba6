#pragma once
#include "library/background_writer.h"
#include "library/capture_record.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The kind of a slide set and its image size.
enum class SlideSet { carousel, tiktok };

namespace SlideSets {
const QList<SlideSet> &all();                // carousel, tiktok
QString raw(SlideSet set);                   // "carousel" / "tiktok"
std::optional<SlideSet> fromRaw(const QString &raw);
QSize size(SlideSet set);                    // 1080×1350 / 1080×1920
// The set a section title names: "tiktok" or "slideshow" anywhere in it gives
// tiktok, else "carousel" gives carousel, in any case.
std::optional<SlideSet> matching(const QString &title);
} // namespace SlideSets

enum class SlideStyle { tweet, bold };

namespace SlideStyles {
QString raw(SlideStyle style);  // "tweet" / "bold"
}

// One slide. `paragraphs` are kept exactly as parsed (bold markers and line
// feeds in); `headline` and `support` are their cleaned forms.
struct Slide
{
    QString headline;
    QString support;
    QStringList paragraphs;

    static Slide fromParagraphs(const QStringList &paragraphs);
    bool operator==(const Slide &) const = default;
};

// The author settings every slide shows.
struct SlideLook
{
    SlideStyle style = SlideStyle::tweet;
    QString ground = QStringLiteral("black");  // as stored: "black", "white", "dim" or anything else
    QString name;
    QString handle;   // begins with "@" unless empty
    bool verified = false;
    std::optional<QImage> photo;
};

// Slide sets of the "content" engine's answers, their export as PNG images
// into "<capture>/handoffs/slides", and the author settings. Nothing here
// throws or reports a file error: what cannot be written is left out.
namespace Slides {

// The author name: "slideName" trimmed, else the user's full name.
QString name();
// "slideHandle" trimmed, with "@" in front unless empty or already there.
QString handle();
SlideLook look();
// The fingerprint of the current look, stored as ".style" beside the images:
// style|ground|name|handle|verified|photo modification time in seconds.
QString style();

// The user's full name from the password database (the first field of the
// GECOS entry), else the login name.
QString fullUserName();

// One section body cut into slides at "### " headings.
QList<Slide> parse(const QString &markdown);
// The first section naming each set that yields at least one slide.
QMap<SlideSet, QList<Slide>> sets(const QString &answer);

QString photoPath();                        // <library root>/profile-photo.png
QString folder(const CaptureRecord &record);  // <capture>/handoffs/slides
QString fileName(SlideSet set, int index);  // "carousel-01.png" for index 0

// Renders every slide of every set of the answer, replacing the PNG images
// of the capture's slide folder, and writes the fingerprint: on the
// library's writer, in the turn of the folder's fingerprint (one export of a
// capture at a time, in the order asked), the look taken as it is now; with
// `onlyIfNeeded`, only when the fingerprint then stored differs. `done` runs
// on the context's thread once it ended.
void exportInBackground(const QString &answer, const CaptureRecord &record, bool onlyIfNeeded, QObject *context,
                        std::function<void()> done);
// Whether the stored fingerprint is missing or differs from the current one.
bool needsExport(const CaptureRecord &record);
// The set's images, sorted by file name as text.
QStringList files(const CaptureRecord &record, SlideSet set);

// Stores the centred square of a picture as a 400×400 PNG, on the library's
// writer; `done` runs on the context's thread, told whether it was stored
// (the old photo kept when any step failed).
void setPhotoInBackground(const QString &path, QObject *context, std::function<void(bool stored)> done);
// Removes the stored photo, on the library's writer, after the stores asked
// before it; `done` is told whether it is gone (none stored is gone).
void removePhotoInBackground(QObject *context, std::function<void(bool removed)> done);

} // namespace Slides
