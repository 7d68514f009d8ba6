#include "recording/screenshot_capture.h"

#include "library/app_log.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "platform/tesseract_ocr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kTag = QStringLiteral("screenshot");

// Moves the picked image into the capture. A rename fails across file
// systems (the temporary folder is often a tmpfs): copy and remove instead.
void moveImage(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (QFile::rename(from, to))
        return;
    if (QFile::copy(from, to)) {
        QFile::remove(from);
        return;
    }
    if (QFileInfo::exists(from))
        AppLog::write(QStringLiteral("ERROR"), kTag,
                      QStringLiteral("could not save ") + to + QStringLiteral("; the image stays at ") + from);
    else
        AppLog::write(QStringLiteral("ERROR"), kTag, QStringLiteral("image lost: ") + from);
}

void finish(CaptureRecord record, const QString &text, const ScreenshotCapture::Done &done)
{
    TextUtils::writeAtomically(record.folder + QStringLiteral("/screen.md"), text.toUtf8());
    ContextLibrary &library = ContextLibrary::shared();
    record.meta.endedAt = wholeSeconds(QDateTime::currentDateTime());
    library.save(record);
    library.reloadCaptures();
    AppLog::write(QStringLiteral("INFO"), kTag,
                  QStringLiteral("saved ") + record.id() + QStringLiteral(" chars=") + QString::number(text.size()));
    if (done)
        done(record);
}

void saveCapture(const QString &temp, const ScreenshotCapture::Done &done)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString title =
        QStringLiteral("Screenshot · ") + QLocale::system().toString(now.time(), QLocale::ShortFormat);
    const CaptureRecord record = ContextLibrary::shared().createCapture(CaptureKind::screenshot, title,
                                                                        {QStringLiteral("screen")}, now);
    const QString image = record.folder + QStringLiteral("/screen.png");
    moveImage(temp, image);

    auto *watcher = new QFutureWatcher<QString>;
    QObject::connect(watcher, &QFutureWatcher<QString>::finished, watcher, [watcher, record, done] {
        const QString text = watcher->result();
        watcher->deleteLater();
        finish(record, text, done);
    });
    watcher->setFuture(QtConcurrent::run([image] { return ScreenshotCapture::recognizeText(image); }));
}

} // namespace

void MaimScreenshotTool::capture(const QString &path, std::function<void(int status)> done)
{
    auto *process = new QProcess;
    auto reported = std::make_shared<bool>(false);
    auto report = [process, done, reported](int status) {
        if (*reported)
            return;
        *reported = true;
        process->deleteLater();
        done(status);
    };
    QObject::connect(process, &QProcess::finished, process, [process, report](int code, QProcess::ExitStatus how) {
        report(how == QProcess::NormalExit ? code : -1);
        Q_UNUSED(process);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            report(-1);
    });
    process->start(QStringLiteral("maim"), {QStringLiteral("-s"), QStringLiteral("-u"), path});
}

namespace ScreenshotCapture {

QString temporaryImagePath()
{
    return QDir::tempPath() + QStringLiteral("/pelko-shot-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
}

void run(Done done, std::shared_ptr<ScreenshotTool> tool)
{
    if (!tool)
        tool = std::make_shared<MaimScreenshotTool>();
    const QString temp = temporaryImagePath();
    // The tool stays alive until it has answered.
    tool->capture(temp, [temp, done, tool](int status) {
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
    const QImage image(imagePath);
    if (image.isNull())
        return {};
    return TesseractOcr::lines(image).join(QLatin1Char('\n'));
}

} // namespace ScreenshotCapture
