#include "ui/handoffs/slide_views.h"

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

// --- SlideStripModel -----------------------------------------------------------

SlideStripModel::SlideStripModel(QObject *parent)
    : QObject(parent)
{
}

void SlideStripModel::setRecord(const CaptureRecord &record)
{
    record_ = record;
    emit changed();
}

void SlideStripModel::setCaptureID(const QString &id)
{
    record_ = ContextLibrary::shared().record(id);
    emit changed();
}

void SlideStripModel::setSetName(const QString &raw)
{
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
    return qRound(thumbHeight() * double(size.width()) / size.height());
}

bool SlideStripModel::canLoad(const QString &path) const
{
    return TextUtils::isRegularFile(path) && QImageReader(path).canRead(); // reads: after isRegularFile
}

QString SlideStripModel::fileUrl(const QString &path) const
{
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

QStringList SlideStripModel::exportAll(const QUrl &folder)
{
    if (!folder.isLocalFile() || folder.toLocalFile().isEmpty())
        return {};
    const QString target = folder.toLocalFile();
    QString prefix = TextUtils::slugified(record_ ? record_->meta.title : QString());
    if (prefix.isEmpty())
        prefix = QStringLiteral("slides");
    QStringList copied;
    for (const QString &file : files_) {
        const QString destination = target + QLatin1Char('/') + prefix + QLatin1Char('-') + QFileInfo(file).fileName();
        QFile::remove(destination);
        const auto bytes = TextUtils::readFile(file, TextUtils::kMediaReadCap);
        if (bytes && TextUtils::writeAtomically(destination, *bytes))
            copied << destination;
    }
    exported_ = !copied.isEmpty();
    emit changed();
    FileReveal::showItems(copied);
    return copied;
}

void SlideStripModel::openFile(const QString &path) const
{
    FileReveal::open(path);
}

// --- ProfilePhotoModel ---------------------------------------------------------

ProfilePhotoModel::ProfilePhotoModel(QObject *parent)
    : QObject(parent)
{
}

bool ProfilePhotoModel::hasPhoto() const
{
    return QFileInfo::exists(Slides::photoPath());
}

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
    return choose(urls.first());
}

bool ProfilePhotoModel::choose(const QUrl &file)
{
    if (!file.isLocalFile() || !Slides::setPhoto(file.toLocalFile()))
        return false;
    ++generation_;
    emit changed();
    return true;
}

void ProfilePhotoModel::remove()
{
    Slides::removePhoto();
    ++generation_;
    emit changed();
}

// --- SlidePreviewProvider ------------------------------------------------------

SlidePreviewProvider::SlidePreviewProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

Slide SlidePreviewProvider::sample()
{
    static const Slide slide = Slide::fromParagraphs(
        {QStringLiteral("Your best idea, as a carousel"),
         QStringLiteral("Corvalint Bar writes the slides from your call. You post them.")});
    return slide;
}

QImage SlidePreviewProvider::requestImage(const QString &, QSize *size, const QSize &requestedSize)
{
    const QImage full = AnySlideCanvas{sample(), 0, 7, SlideSet::carousel, Slides::look()}.render();
    const QSize target = requestedSize.isValid() ? requestedSize : QSize(216, 270);
    const QImage scaled = full.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = scaled.size();
    return scaled;
}
