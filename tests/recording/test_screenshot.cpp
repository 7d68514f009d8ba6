/*
 * Runs the screenshot capture from the tool's answer to the saved library record, with real text
 * recognition. FakeTool takes the place of the interactive tool by writing a drawn picture to the
 * path it is given. runWith() starts a capture and turns the event loop until the callback
 * arrives, and the tests then look at the record, its folder and the log. The recognizer is shared
 * by the whole class, so it is set before the first test and cleared after the last.
 */
#include "library/capture_record.h"
#include "library/context_library.h"
#include "platform/tesseract_ocr.h"
#include "recording/screenshot_capture.h"
#include "testsupport.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// A white picture with black lines of text, as a screen region would look.
QImage picture(const QStringList &lines, QSize size = {900, 260})
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the fill is what makes the background white and a
    // picture without lines truly blank.
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font("DejaVu Sans");
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // y is the text baseline. Lines fall at 60, 130 and 200, so the default height of 260 has room
    // for three; a fourth at 270 would need a taller size.
    int y = 60;
    for (const QString &line : lines) {
        painter.drawText(30, y, line);
        y += 70;
    }
    return image;
}

// Stands in for the interactive tool: writes a prepared image (or nothing)
// and answers with a status on the next turn of the event loop.
class FakeTool : public ScreenshotTool
{
public:
    FakeTool(int status, QImage image) : status_(status), image_(std::move(image)) {}
    void capture(const QString &path, std::function<void(int)> done) override
    {
        lastPath = path;
        // A null image stands for a tool that left no file behind.
        if (!image_.isNull())
            image_.save(path, "PNG");
        // The status is copied into the lambda, so the answer does not need the tool to be alive
        // still.
        QTimer::singleShot(0, [done, status = status_] { done(status); });
    }
    // The temporary path chosen by the capture, kept so that tests can check what became of the
    // file.
    QString lastPath;

private:
    int status_;
    QImage image_;
};

// A cancelled capture also finishes, with no record. The separate flag tells that apart from a
// callback that never came.
struct Outcome
{
    bool finished = false;
    std::optional<CaptureRecord> record;
};

Outcome runWith(std::shared_ptr<ScreenshotTool> tool)
{
    Outcome outcome;
    ScreenshotCapture::run(
        [&outcome](std::optional<CaptureRecord> record) {
            outcome.record = std::move(record);
            outcome.finished = true;
        },
        std::move(tool));
    // Waiting runs the event loop, without which FakeTool's timer would never fire. On a timeout
    // the outcome comes back unfinished, so callers check finished before record.
    QTest::qWaitFor([&outcome] { return outcome.finished; }, 120000);  // OCR is slow on a loaded machine
    return outcome;
}

} // namespace

class ScreenshotTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ScreenshotCapture::setRecognizer(&TesseractOcr::lines); }
    void cleanupTestCase() { ScreenshotCapture::setRecognizer({}); }

    void recognisesLinesInOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("shot.png");
        QVERIFY(picture({"Quarterly budget review", "Ship the beta on Friday"}).save(path));
        QCOMPARE(ScreenshotCapture::recognizeText(path), QString("Quarterly budget review\nShip the beta on Friday"));
        // Nothing to read: an empty text, also for a file that is no image.
        QVERIFY(picture({}).save(path));
        QCOMPARE(ScreenshotCapture::recognizeText(path), QString());
        QVERIFY(TestSupport::writeFile(path, "not a png"));
        QCOMPARE(ScreenshotCapture::recognizeText(path), QString());
    }

    void savesCaptureWithText()
    {
        TestSupport::TempHome home;
        auto tool = std::make_shared<FakeTool>(0, picture({"Meeting notes", "Call Ann at noon"}));
        const Outcome outcome = runWith(tool);
        QVERIFY(outcome.finished);
        QVERIFY(outcome.record);
        const CaptureRecord &record = *outcome.record;

        QVERIFY(QFileInfo(tool->lastPath).fileName().startsWith("pelko-shot-"));
        QVERIFY(!QFile::exists(tool->lastPath));  // moved, not copied
        QVERIFY(QFileInfo(record.folder).fileName().endsWith("-screenshot"));
        QVERIFY(!QImage(record.folder + "/screen.png").isNull());
        const QByteArray text = TestSupport::readAll(record.folder + "/screen.md");
        QCOMPARE(text, QByteArray("Meeting notes\nCall Ann at noon"));

        const auto meta = CaptureMeta::decode(TestSupport::readAll(record.folder + "/meta.json"));
        QVERIFY(meta);
        QCOMPARE(meta->kind, CaptureKind::screenshot);
        QVERIFY(meta->title.startsWith(QString::fromUtf8("Screenshot · ")));
        QCOMPARE(meta->sources, QStringList({"screen"}));
        QVERIFY(meta->endedAt && *meta->endedAt >= meta->startedAt);
        QVERIFY(ContextLibrary::shared().record(record.id()));

        // The text is plain ASCII, so its byte count equals the number of characters logged: 13 +
        // 1 + 16 = 30.
        QCOMPARE(home.logLines().filter(QString(" INFO [screenshot] saved %1 chars=%2").arg(record.id()).arg(text.size())).size(), 1);
    }

    // A region without text is still a valid capture: the record exists and only its text is
    // empty.
    void blankRegionGivesEmptyText()
    {
        TestSupport::TempHome home;
        const Outcome outcome = runWith(std::make_shared<FakeTool>(0, picture({})));
        QVERIFY(outcome.finished);
        QVERIFY(outcome.record);
        QCOMPARE(TestSupport::readAll(outcome.record->folder + "/screen.md"), QByteArray());
        QVERIFY(home.logLines().filter(QRegularExpression(" saved .* chars=0$")).size() == 1);
    }

    // A record needs both status 0 and a file. The rows break one condition or both, and a file
    // left by a failed tool must not be taken for a screenshot.
    void cancelCreatesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("writesFile");
        QTest::newRow("escape") << 1 << false;
        QTest::newRow("failed with a file") << 2 << true;
        QTest::newRow("success without a file") << 0 << false;
        QTest::newRow("tool missing") << -1 << false;
    }
    void cancelCreatesNothing()
    {
        QFETCH(int, status);
        QFETCH(bool, writesFile);
        TestSupport::TempHome home;
        auto tool = std::make_shared<FakeTool>(status, writesFile ? picture({"x"}) : QImage());
        const Outcome outcome = runWith(tool);
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.record);
        // The captures folder may be absent or merely empty; either way no half-made capture was
        // left.
        QVERIFY(!QDir(home.root() + "/captures").exists() ||
                QDir(home.root() + "/captures").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
        QVERIFY(home.logLines().last().endsWith(QString("INFO [screenshot] cancelled status=%1").arg(status)));
        // In the row that fails with a file, the picture still lies where the tool wrote it, so
        // the test removes it.
        QFile::remove(tool->lastPath);
    }

    // The temporary folder on another file system than the library: the
    // image still arrives, and nothing is left behind.
    void movesAcrossFileSystems()
    {
        if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            QSKIP("no /dev/shm");
        // Made before TMPDIR changes, so that the switch affects the screenshot's temporary file
        // and not the library's home.
        TestSupport::TempHome home;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelko-test-XXXXXX"));
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", shm.path().toUtf8());
        auto tool = std::make_shared<FakeTool>(0, picture({"Elsewhere"}));
        const Outcome outcome = runWith(tool);
        QVERIFY(outcome.finished);
        qputenv("TMPDIR", oldTmp);
        QVERIFY(outcome.record);
        // Confirms that the capture really used the changed TMPDIR; otherwise the move would not
        // have crossed file systems.
        QVERIFY(tool->lastPath.startsWith(shm.path()));
        QVERIFY(!QFile::exists(tool->lastPath));
        QVERIFY(!QImage(outcome.record->folder + "/screen.png").isNull());
        QVERIFY(home.logLines().filter("ERROR").isEmpty());
    }
};

// Drawing text with QFont and QPainter needs a GUI application, so the guiless main would not do
// here.
QTEST_MAIN(ScreenshotTest)
#include "test_screenshot.moc"
