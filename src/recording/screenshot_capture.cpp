/*
 * Takes a screenshot through a pluggable tool and stores the image with its recognised text in a
 * capture folder. run() passes the tool a temporary path; the tool's answer leads to
 * saveCapture(), which creates the record, moves the image in and starts recognition on the worker
 * pool, and finish() then writes the text and saves the record. No record is created when there is
 * no tool, the tool fails or it leaves no image. The tool and the recogniser sit in process-wide
 * slots without a lock, so they have to be set before they are used.
 */
#include "recording/screenshot_capture.h"

#include "library/app_log.h"
#include "library/context_library.h"
#include "library/library_writes.h"
#include "library/media_file.h"
#include "library/text_utils.h"
#include "library/workers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kTag = QStringLiteral("screenshot");

// A function-local static is built on first use, so the slot exists even for a call made during
// static initialisation. It holds null until setTool() fills it.
std::shared_ptr<ScreenshotTool> &toolSlot()
{
    static std::shared_ptr<ScreenshotTool> slot;
    return slot;
}

// recognizeText() reads this slot on a pool thread, so replacing the recogniser while a
// recognition runs would be a data race.
ScreenshotCapture::TextRecognizer &recognizerSlot()
{
    static ScreenshotCapture::TextRecognizer slot;
    return slot;
}

// Moves the picked image into the capture. A rename fails across file
// systems (the temporary folder is often a tmpfs): copy and remove instead.
void moveImage(const QString &from, const QString &to)
{
    // Asked before the remove below, so a refused target keeps what it holds.
    if (const auto refused = LibraryWrites::refusal(to)) {
        AppLog::write(QStringLiteral("ERROR"), kTag,
                      QStringLiteral("could not save ") + to + QStringLiteral(" (") + *refused
                          + QStringLiteral("); the image stays at ") + from);
        return;
    }
    // With nothing at the target this returns false, which is fine to ignore.
    QFile::remove(to);
    if (TextUtils::moveFile(from, to))
        return;
    const auto bytes = TextUtils::readFile(from, TextUtils::kMediaReadCap);
    if (bytes && TextUtils::writeAtomically(to, *bytes)) {
        // The source goes only after the copy is written; a failed write leaves the image where it
        // was.
        QFile::remove(from);
        return;
    }
    // Both ways failed. The log tells an image that can still be picked up from one that is gone;
    // the capture goes on either way, with empty text if no image arrived.
    if (QFileInfo::exists(from))
        AppLog::write(QStringLiteral("ERROR"), kTag,
                      QStringLiteral("could not save ") + to + QStringLiteral("; the image stays at ") + from);
    else
        AppLog::write(QStringLiteral("ERROR"), kTag, QStringLiteral("image lost: ") + from);
}

// Takes the record by value, as it sets endedAt on its own copy. The text is written before save()
// and `done`, and an empty text is written too.
void finish(CaptureRecord record, const QString &text, const ScreenshotCapture::Done &done)
{
    TextUtils::writeAtomically(record.folder + QStringLiteral("/screen.md"), text.toUtf8());
    ContextLibrary &library = ContextLibrary::shared();
    record.meta.endedAt = wholeSeconds(QDateTime::currentDateTime());
    library.save(record);
    AppLog::write(QStringLiteral("INFO"), kTag,
                  QStringLiteral("saved ") + record.id() + QStringLiteral(" chars=") + QString::number(text.size()));
    if (done)
        done(record);
}

void saveCapture(const QString &temp, const ScreenshotCapture::Done &done)
{
    // One clock reading serves both the title and the record, so the two cannot disagree.
    const QDateTime now = QDateTime::currentDateTime();
    const QString title =
        QStringLiteral("Screenshot · ") + QLocale::system().toString(now.time(), QLocale::ShortFormat);
    const CaptureRecord record = ContextLibrary::shared().createCapture(CaptureKind::screenshot, title,
                                                                        {QStringLiteral("screen")}, now);
    const QString image = record.folder + QStringLiteral("/screen.png");
    moveImage(temp, image);

    auto *watcher = new QFutureWatcher<QString>;
    // The watcher is its own context object and has no parent, so it must delete itself. It uses
    // deleteLater() because it is still emitting the signal here.
    QObject::connect(watcher, &QFutureWatcher<QString>::finished, watcher, [watcher, record, done] {
        const QString text = watcher->result();
        watcher->deleteLater();
        finish(record, text, done);
    });
    // Set after the connection, so a recognition that ends at once still reaches the handler.
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [image] { return ScreenshotCapture::recognizeText(image); }));
}

} // namespace

namespace ScreenshotCapture {

QString temporaryImagePath()
{
    // A fresh UUID per call keeps overlapping screenshots from sharing a file.
    return QDir::tempPath() + QStringLiteral("/pelko-shot-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
}

void setTool(std::shared_ptr<ScreenshotTool> tool)
{
    toolSlot() = std::move(tool);
}

void setRecognizer(TextRecognizer recognizer)
{
    recognizerSlot() = std::move(recognizer);
}

void run(Done done, std::shared_ptr<ScreenshotTool> tool)
{
    // A tool passed by the caller wins over the one in the slot.
    if (!tool)
        tool = toolSlot();
    if (!tool) {
        AppLog::write(QStringLiteral("ERROR"), kTag, QStringLiteral("no screenshot tool"));
        if (done)
            done(std::nullopt);
        return;
    }
    const QString temp = temporaryImagePath();
    // The tool stays alive until it has answered.
    tool->capture(temp, [temp, done, tool](int status) {
        // Status 0 alone is not enough: a tool may exit normally without writing an image, and
        // that counts as cancelled.
        if (status != 0 || !QFileInfo::exists(temp)) {
            AppLog::write(QStringLiteral("INFO"), kTag, QStringLiteral("cancelled status=") + QString::number(status));
            if (done)
                done(std::nullopt);
            return;
        }
        saveCapture(temp, done);
    });
}

QString recognizeText(const QString &imagePath)
{
    const TextRecognizer &recognizer = recognizerSlot();
    if (!recognizer || !TextUtils::isRegularFile(imagePath))
        return {};
    const QImage image(imagePath); // reads: after isRegularFile
    // A regular file that does not decode as an image gives empty text, like a missing recogniser.
    if (image.isNull())
        return {};
    return recognizer(image).join(QLatin1Char('\n'));
}

} // namespace ScreenshotCapture
