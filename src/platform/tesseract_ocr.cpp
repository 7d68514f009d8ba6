/*
 * Turns an image into trimmed lines of text by running Tesseract's LSTM engine once over a
 * greyscale copy. Each call to lines() sets up its own engine with the folder dataPath() picks, so
 * no engine state carries over between calls.
 */
#include "platform/tesseract_ocr.h"

#include "library/app_log.h"

#include <omp.h>

#include <QDir>
#include <QFileInfo>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace TesseractOcr {

QString dataPath()
{
    const QString env = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!env.isEmpty())
        return env;
    for (const char *candidate : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                                  "/usr/share/tessdata"}) {
        // A folder counts only if it holds the English data, the one language lines() loads.
        if (QFileInfo::exists(QString::fromLatin1(candidate) + QStringLiteral("/eng.traineddata")))
            return QString::fromLatin1(candidate);
    }
    // Nothing was found: a path is still returned, so that Init fails on it and the log can name
    // it.
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

QStringList lines(const QImage &source)
{
    if (source.isNull())
        return {};
    // Small captures recognise better when scaled up: Tesseract expects text
    // of at least ~20 px cap height.
    QImage image = source.convertToFormat(QImage::Format_Grayscale8);
    const bool scaled = image.height() < 600;
    if (scaled)
        image = image.scaled(image.width() * 2, image.height() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    // Tesseract's OpenMP threads spin while they wait; on a busy machine that
    // turns a second of work into a minute. One thread (this one) is plenty.
    omp_set_num_threads(1);
    tesseract::TessBaseAPI api;
    const QByteArray path = dataPath().toLocal8Bit();
    if (api.Init(path.constData(), "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("screenshot"),
                      QStringLiteral("text recognition unavailable: no English data in ") + dataPath());
        return {};
    }
    api.SetPageSegMode(tesseract::PSM_AUTO);
    // One byte per pixel, but QImage pads rows to four bytes: a row 101 pixels wide takes 104,
    // hence bytesPerLine.
    api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    // Must follow SetImage. A capture 400 pixels high was doubled to 800, so its resolution
    // doubles too, from 96 to 192.
    api.SetSourceResolution(scaled ? 192 : 96);
    QStringList out;
    if (api.Recognize(nullptr) == 0) {
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it) {
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                // In a do-while, continue still evaluates the condition, so the iterator moves on.
                if (!text)
                    continue;
                const QString line = QString::fromUtf8(text.get()).trimmed();
                if (!line.isEmpty())
                    out << line;
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api.End();
    return out;
}

} // namespace TesseractOcr
