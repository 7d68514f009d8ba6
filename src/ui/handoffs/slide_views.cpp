/*
 * Backs the slide strip, the profile photo row and the look preview that QML shows. The strip
 * keeps a record, a set and a file list and works its texts out from them on each read, so its
 * setters store the value and raise changed. Exports and photo changes are queued on the
 * background writer, and the callbacks handed over with them update the model once the result is
 * known. The preview shares no state with the two models: it draws a fixed sample with the look as
 * it stands at the request.
 */
#include "ui/handoffs/slide_views.h"

#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/media_file.h"
#include "library/text_utils.h"
#include "ui/kit/file_reveal.h"
#include "ui/handoffs/slide_canvas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

namespace {

bool canLoadPicture(const QString &path)
{
    // Opening a pipe or device could block, so the regular file test has to come first. canRead
    // only probes the format, so a picture damaged further on still passes here and fails when it
    // is decoded.
    return TextUtils::isRegularFile(path) && QImageReader(path).canRead(); // reads: after isRegularFile
}

} // namespace

// --- SlideStripModel -----------------------------------------------------------

SlideStripModel::SlideStripModel(QObject *parent)
    : QObject(parent)
{
}

// Its exports go on after it; their reports to it are dropped.
SlideStripModel::~SlideStripModel() = default;

void SlideStripModel::setRecord(const CaptureRecord &record)
{
    record_ = record;
    emit changed();
}

void SlideStripModel::setCaptureID(const QString &id)
{
    // Without a record captureID() is empty and exports are named "slides-…".
    record_ = ContextLibrary::shared().record(id);
    emit changed();
}

void SlideStripModel::setSetName(const QString &raw)
{
    // An unknown name selects the carousel; it does not keep the set chosen before.
    set_ = SlideSets::fromRaw(raw).value_or(SlideSet::carousel);
    emit changed();
}

void SlideStripModel::setFiles(const QStringList &files)
{
    files_ = files;
    emit changed();
}

QString SlideStripModel::countText() const
{
    return QString::number(files_.size()) + QStringLiteral(" slides");
}

QString SlideStripModel::caption() const
{
    return QStringLiteral("1080") + QStringLiteral("×") + QString::number(SlideSets::size(set_).height())
           + QStringLiteral(" PNG · drag a slide to a folder");
}

int SlideStripModel::thumbHeight() const
{
    return set_ == SlideSet::carousel ? 300 : 340;
}

int SlideStripModel::thumbWidth() const
{
    const QSize size = SlideSets::size(set_);
    // A carousel gives 300 × 1080 / 1350 = 240, a TikTok set 340 × 1080 / 1920 = 191.25, rounded
    // to 191.
    return qRound(thumbHeight() * double(size.width()) / size.height());
}

bool SlideStripModel::canLoad(const QString &path) const
{
    return canLoadPicture(path);
}

QString SlideStripModel::fileUrl(const QString &path) const
{
    // The encoded form escapes what a URL cannot carry as it is: a space in the path becomes %20.
    return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
}

QString SlideStripModel::exportTitle() const
{
    return exported_ ? QStringLiteral("Exported") : QStringLiteral("Export all");
}

QString SlideStripModel::exportMessage() const
{
    return QStringLiteral("Choose where to save ") + QString::number(files_.size()) + QStringLiteral(" slides");
}

QUrl SlideStripModel::startFolder() const
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return downloads.isEmpty() ? QUrl() : QUrl::fromLocalFile(downloads);
}

void SlideStripModel::showInFolder() const
{
    FileReveal::showItems(files_);
}

void SlideStripModel::exportAll(const QUrl &folder)
{
    // A folder that is not on a local path ends the call silently: exported_ keeps its value and
    // no signal is raised.
    if (!folder.isLocalFile() || folder.toLocalFile().isEmpty())
        return;
    const QString target = folder.toLocalFile();
    QString prefix = TextUtils::slugified(record_ ? record_->meta.title : QString());
    // With this prefix carousel-01.png is copied to slides-carousel-01.png.
    if (prefix.isEmpty())
        prefix = QStringLiteral("slides");
    // Shared by the task, which fills it, and the callback, which reads it; both outlive this
    // call, so a local list would be gone by then.
    auto copied = std::make_shared<QStringList>();
    // In the turn of the target folder: two exports into it one after the other.
    BackgroundWriter::shared().update(
        target,
        [target, prefix, files = files_, copied](const BackgroundWriter::Disk &write, QString *) {
            // Works on the list as it was when the export was asked, so a later setFiles does not
            // change it. A slide that fails is logged and the remaining ones are still copied.
            for (const QString &file : files) {
                const QString destination =
                    target + QLatin1Char('/') + prefix + QLatin1Char('-') + QFileInfo(file).fileName();
                // An atomic write replaces a file there, so one that fails
                // leaves the file as it was.
                QString error = QStringLiteral("the slide could not be read");
                // When the read gives nothing, write is not called and the error text set above is
                // what gets logged.
                const auto bytes = TextUtils::readFile(file, TextUtils::kMediaReadCap);
                if (bytes && write(destination, *bytes, &error))
                    *copied << destination;
                else
                    AppLog::write(QStringLiteral("ERROR"), QStringLiteral("slides"),
                                  QStringLiteral("could not export ") + destination + QStringLiteral(": ") + error);
            }
            // Single failures do not fail the task; the callback judges the outcome by the list of
            // copies.
            return true;
        },
        this, [this, copied](bool, const QString &) {
            // One copied slide is enough for "Exported". A later export that copies nothing sets
            // the title back to "Export all".
            exported_ = !copied->isEmpty();
            emit changed();
            FileReveal::showItems(*copied);
            emit exportedFiles(*copied);
        });
}

void SlideStripModel::openFile(const QString &path) const
{
    FileReveal::open(path);
}

// --- ProfilePhotoModel ---------------------------------------------------------

ProfilePhotoModel::ProfilePhotoModel(QObject *parent)
    : QObject(parent)
    , hasPhoto_(QFileInfo::exists(Slides::photoPath()))
{
}

ProfilePhotoModel::~ProfilePhotoModel() = default;

QString ProfilePhotoModel::photoPath() const
{
    return Slides::photoPath();
}

QString ProfilePhotoModel::chooseTitle() const
{
    return hasPhoto() ? QStringLiteral("Change…") : QStringLiteral("Choose photo…");
}

bool ProfilePhotoModel::drop(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return false;
    // Only the first location counts; further ones in the same drop are ignored.
    return choose(urls.first());
}

bool ProfilePhotoModel::choose(const QUrl &file)
{
    // What is no picture is refused at once, from its first bytes.
    if (!file.isLocalFile() || !canLoadPicture(file.toLocalFile()))
        return false;
    Slides::setPhotoInBackground(file.toLocalFile(), this, [this, path = file.toLocalFile()](bool stored) {
        // A failed store raises no changed, so the views go on showing the photo they had.
        if (!stored) {
            AppLog::write(QStringLiteral("ERROR"), QStringLiteral("slides"),
                          QStringLiteral("could not store ") + path + QStringLiteral(" as the profile photo"));
            return;
        }
        hasPhoto_ = true;
        // The path is the same for every photo, and hasPhoto_ stays true when one replaces
        // another, so this number is what tells views that the picture is new.
        ++generation_;
        emit changed();
    });
    // True means accepted for storing, not stored: the write may still fail afterwards, which is
    // only logged.
    return true;
}

void ProfilePhotoModel::remove()
{
    Slides::removePhotoInBackground(this, [this](bool removed) {
        // One that could not be removed is still the photo (the reason is logged).
        if (!removed)
            return;
        hasPhoto_ = false;
        ++generation_;
        emit changed();
    });
}

// --- SlidePreviewProvider ------------------------------------------------------

SlidePreviewProvider::SlidePreviewProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

Slide SlidePreviewProvider::sample()
{
    // Built on the first call. Initialising a function's static is thread-safe in C++, which
    // matters as images are requested off the main thread.
    static const Slide slide = Slide::fromParagraphs(
        {QStringLiteral("Your best idea, as a carousel"),
         QStringLiteral("Corvalint Bar writes the slides from your call. You post them.")});
    return slide;
}

QImage SlidePreviewProvider::requestImage(const QString &, QSize *size, const QSize &requestedSize)
{
    // The id is not used. QML caches images by URL, so a new fingerprint in the URL brings a new
    // request, and the look is read afresh for it.
    const QImage full = AnySlideCanvas{sample(), 0, 7, SlideSet::carousel, Slides::look()}.render();
    const QSize target = requestedSize.isValid() ? requestedSize : QSize(216, 270);
    // The aspect ratio is kept, so the result may be smaller than asked: a request for 300 × 270
    // still gives 216 × 270.
    const QImage scaled = full.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = scaled.size();
    return scaled;
}
