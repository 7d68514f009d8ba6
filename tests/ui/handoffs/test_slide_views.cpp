/*
 * Tests the slide strip's model, the profile photo model and the QML views built on them. Most
 * tests start with a TempHome, then make a capture through the shared ContextLibrary and put small
 * PNGs in the folder that Slides gives for it. Exports and photo changes end after the call that
 * starts them has returned, so the tests wait for a signal or poll before they look at the disk.
 * The reveal handler and the writer's disk are shared by the whole process, so a test that
 * replaces one has to put it back.
 */
#include "qml_smoke.h"
#include "testsupport.h"

#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "ui/kit/file_reveal.h"
#include "ui/handoffs/slide_views.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QtTest>

using namespace TestSupport;

// The slide strip's texts and "Export all", the profile photo row, and the
// three slide views offscreen.
class SlideViewsTest : public QObject
{
    Q_OBJECT
private:
    // A capture with `count` exported carousel images (small PNGs).
    static QStringList makeSlides(const CaptureRecord &record, int count)
    {
        const QString folder = Slides::folder(record);
        // QImage::save does not create missing folders, so the folder has to exist before the
        // first image is written.
        QDir().mkpath(folder);
        QStringList files;
        for (int i = 0; i < count; ++i) {
            QImage image(108, 135, QImage::Format_RGB32);
            // Neighbouring slides get different colours, black for even indexes and dark blue for
            // odd ones, so their files differ in content.
            image.fill(i % 2 ? Qt::darkBlue : Qt::black);
            // The index counts from zero and the name from one: index 0 gives carousel-01.png.
            const QString path = folder + "/" + Slides::fileName(SlideSet::carousel, i);
            image.save(path);
            files << path;
        }
        return files;
    }
    static CaptureRecord capture(const QString &title)
    {
        // The title matters to the export tests, since the exported names are built from it:
        // "Weekly sync" gives weekly-sync-carousel-01.png.
        return ContextLibrary::shared().createCapture(CaptureKind::meeting, title, {}, QDateTime::currentDateTime());
    }

private slots:
    void stripTexts()
    {
        TempHome home;
        SlideStripModel strip;
        strip.setRecord(capture("Weekly sync"));
        // This path does not exist and need not: the texts and the thumbnail height come from the
        // number of files and the set, not from the images.
        strip.setFiles({"/x/carousel-01.png"});
        QCOMPARE(strip.countText(), QStringLiteral("1 slides"));
        QCOMPARE(strip.caption(), QStringLiteral("1080×1350 PNG · drag a slide to a folder"));
        QCOMPARE(strip.thumbHeight(), 300);
        QCOMPARE(strip.exportMessage(), QStringLiteral("Choose where to save 1 slides"));
        QCOMPARE(strip.exportTitle(), QStringLiteral("Export all"));
        // Changing the set alone is enough to change the caption and the height; the files are not
        // set again.
        strip.setSetName("tiktok");
        QCOMPARE(strip.caption(), QStringLiteral("1080×1920 PNG · drag a slide to a folder"));
        QCOMPARE(strip.thumbHeight(), 340);
    }

    void exportAll_data()
    {
        // Qt Test calls this before exportAll and then runs that test once for each row, with the
        // columns fetched by name.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("titled") << "Weekly sync" << "weekly-sync";
        // Nothing in this title can be used in a file name, so the prefix falls back to a fixed
        // word instead of being empty.
        QTest::newRow("no letters or digits") << "!!! ???" << "slides";
    }
    void exportAll()
    {
        QFETCH(QString, title);
        QFETCH(QString, prefix);
        TempHome home;
        const CaptureRecord record = capture(title);
        const QStringList files = makeSlides(record, 3);
        const QString target = home.path() + "/Downloads/out";
        QDir().mkpath(target);
        // An older file takes the very name the first copy will get, so the end of the test can
        // tell replacing from keeping or renaming.
        QVERIFY(writeFile(target + "/" + prefix + "-carousel-01.png", "old"));
        QStringList revealed;
        // The handler records the paths in place of showing them. It holds a reference to the
        // local list, so that list has to outlive it.
        FileReveal::setHandlerForTests([&](const QString &, const QStringList &paths) { revealed = paths; });

        SlideStripModel strip;
        strip.setRecord(record);
        // A deleted file keeps its place in the count but is skipped by the copy.
        strip.setFiles(files + QStringList{Slides::folder(record) + "/carousel-04.png"});
        QVERIFY(!strip.canLoad(strip.files().last()));
        QVERIFY(strip.canLoad(strip.files().first()));

        // The spy has to be connected before the export starts, as it records only what is emitted
        // afterwards.
        QSignalSpy done(&strip, &SlideStripModel::exportedFiles);
        strip.exportAll(QUrl());  // the dialog was cancelled
        QVERIFY(!strip.exported());
        QVERIFY(revealed.isEmpty());

        strip.exportAll(QUrl::fromLocalFile(target));
        QCOMPARE(strip.exportTitle(), QStringLiteral("Export all"));  // not before the copies are there
        // Waiting runs the event loop, which lets the finished export report back to this thread.
        QVERIFY(done.wait());
        QCOMPARE(done.size(), 1);
        // The signal's first argument lists the files written: three here, although the strip
        // holds four, because carousel-04.png was never created.
        const QStringList copied = done.first().first().toStringList();
        FileReveal::setHandlerForTests({});
        QCOMPARE(copied.size(), 3);
        QCOMPARE(revealed, copied);
        QCOMPARE(copied.first(), target + "/" + prefix + "-carousel-01.png");
        QCOMPARE(readAll(copied.first()), readAll(files.first()));  // replaced, not kept
        QCOMPARE(strip.exportTitle(), QStringLiteral("Exported"));
        QCOMPARE(strip.countText(), QStringLiteral("4 slides"));
    }

    void exportThatCopiesNothingReadsExportAllAgain()
    {
        // With its only source missing, the export still emits its signal, carrying an empty list.
        // Anything waiting for the end is therefore released, and the title does not claim
        // success.
        TempHome home;
        SlideStripModel strip;
        strip.setRecord(capture("T"));
        strip.setFiles({home.path() + "/missing.png"});
        FileReveal::setHandlerForTests([](const QString &, const QStringList &) {});
        QSignalSpy done(&strip, &SlideStripModel::exportedFiles);
        strip.exportAll(QUrl::fromLocalFile(home.path()));
        QVERIFY(done.wait());
        QVERIFY(done.first().first().toStringList().isEmpty());
        FileReveal::setHandlerForTests({});
        QCOMPARE(strip.exportTitle(), QStringLiteral("Export all"));
    }

    // An export that cannot write a slide (a full disk here) leaves the
    // file already there as it was, and says so in the log; the slides
    // written are the ones shown.
    void aFailedExportKeepsWhatWasThere()
    {
        TempHome home;
        const CaptureRecord record = capture("Weekly sync");
        const QStringList files = makeSlides(record, 2);
        // Writes already queued finish on the real disk first, so the replacement below meets only
        // those of the export.
        BackgroundWriter::shared().waitForAll();
        const QString target = home.path() + "/out";
        QVERIFY(QDir().mkpath(target));
        QVERIFY(writeFile(target + "/weekly-sync-carousel-01.png", "old"));
        // This disk writes the second slide for real and refuses any other path with an error, so
        // one export has both a failure and a success.
        BackgroundWriter::shared().setDisk([](const QString &path, const QByteArray &bytes, QString *error) {
            if (path.endsWith("carousel-02.png"))
                return TextUtils::writeAtomically(path, bytes, error);
            *error = "No space left on device";
            return false;
        });
        // The guard also runs when a check fails and returns early. It waits before restoring the
        // disk, so no queued write is still using the replacement, and being declared after home
        // it runs before the temporary home is destroyed.
        const auto cleanUp = qScopeGuard([] {
            BackgroundWriter::shared().waitForAll();
            BackgroundWriter::shared().setDisk({});
            FileReveal::setHandlerForTests({});
        });
        FileReveal::setHandlerForTests([](const QString &, const QStringList &) {});
        SlideStripModel strip;
        strip.setRecord(record);
        strip.setFiles(files);
        QSignalSpy done(&strip, &SlideStripModel::exportedFiles);
        strip.exportAll(QUrl::fromLocalFile(target));
        QVERIFY(done.wait());
        // The first slide's failure does not stop the second, and only the one written is
        // reported.
        QCOMPARE(done.first().first().toStringList(), QStringList{target + "/weekly-sync-carousel-02.png"});
        QCOMPARE(readAll(target + "/weekly-sync-carousel-01.png"), QByteArray("old"));
        // Polled rather than checked once, so the test does not depend on the log line being there
        // when the signal arrives.
        QTRY_VERIFY2(home.logTail().contains("ERROR [slides] could not export " + target
                                             + "/weekly-sync-carousel-01.png: No space left on device"),
                     qPrintable(home.logTail()));
    }

    void photoRow()
    {
        TempHome home;
        // The picture is deliberately not square, while the stored photo is checked to be 400 by
        // 400. Its colour tells which file was taken: red for the first, blue for the second.
        QImage picture(300, 500, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString first = home.path() + "/first.png";
        const QString second = home.path() + "/second.png";
        QVERIFY(picture.save(first));
        picture.fill(Qt::blue);
        QVERIFY(picture.save(second));
        QVERIFY(writeFile(home.path() + "/notes.txt", "not a picture"));

        ProfilePhotoModel photo;
        QVERIFY(!photo.hasPhoto());
        QCOMPARE(photo.chooseTitle(), QStringLiteral("Choose photo…"));
        // An empty drop and a file that is no picture are both refused at once through the return
        // value, so there is nothing to wait for.
        QVERIFY(!photo.drop({}));
        QVERIFY(!photo.drop({QUrl::fromLocalFile(home.path() + "/notes.txt")}));
        QVERIFY(!photo.hasPhoto());

        // Only the first of several dropped pictures is stored.
        QVERIFY(photo.drop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
        QVERIFY(!photo.hasPhoto());  // not before it is stored
        QTRY_VERIFY(photo.hasPhoto());
        QCOMPARE(photo.chooseTitle(), QStringLiteral("Change…"));
        const QImage stored(Slides::photoPath());
        QCOMPARE(stored.size(), QSize(400, 400));
        QCOMPARE(stored.pixelColor(200, 200), QColor(Qt::red));

        // A refused choice keeps the stored photo.
        const int generation = photo.generation();
        QVERIFY(!photo.choose(QUrl::fromLocalFile(home.path() + "/notes.txt")));
        QCOMPARE(photo.generation(), generation);
        QCOMPARE(QImage(Slides::photoPath()).pixelColor(200, 200), QColor(Qt::red));

        // It reads as gone with the change that says so, not while the
        // writer is still taking the file away.
        photo.remove();
        QTRY_VERIFY(!photo.hasPhoto());
        // One removal raises the generation by exactly one.
        QCOMPARE(photo.generation(), generation + 1);
        QCOMPARE(photo.chooseTitle(), QStringLiteral("Choose photo…"));
        const int removed = photo.generation();
        photo.remove();  // nothing to remove: no harm
        // A removal that finds no photo still counts as a change, so the generation rises again
        // and gives the test something to wait for.
        QTRY_COMPARE(photo.generation(), removed + 1);
        // The last field of the style text stands at 0 while no photo is stored.
        QVERIFY(Slides::style().endsWith("|0"));
    }

    // ----- QML, offscreen ----------------------------------------------------------

    void viewsLoadAndGrab_data()
    {
        // The column holds the QML file's name without its extension; the test adds the path and
        // ".qml".
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("withPhoto");
        QTest::newRow("strip") << "SlideStrip" << false;
        QTest::newRow("preview") << "SlidePreview" << false;
        QTest::newRow("photo row empty") << "ProfilePhotoRow" << false;
        QTest::newRow("photo row with photo") << "ProfilePhotoRow" << true;
    }
    void viewsLoadAndGrab()
    {
        QFETCH(QString, file);
        QFETCH(bool, withPhoto);
        TempHome home;
        const CaptureRecord record = capture("Weekly sync");
        QStringList files = makeSlides(record, 3);
        files.insert(1, Slides::folder(record) + "/gone.png");  // deleted meanwhile: no thumbnail
        if (withPhoto) {
            QImage picture(120, 80, QImage::Format_RGB32);
            picture.fill(Qt::darkGreen);
            QVERIFY(picture.save(home.path() + "/p.png"));
            // This model is gone again before the view loads, so the view has to find the stored
            // photo by itself. Waiting for the signal makes sure the photo is there by then.
            ProfilePhotoModel photo;
            QSignalSpy stored(&photo, &ProfilePhotoModel::changed);
            QVERIFY(photo.choose(QUrl::fromLocalFile(home.path() + "/p.png")));
            QVERIFY(stored.wait());
        }
        // The photo row's two rows leave this empty, as that view is loaded without any
        // properties.
        QVariantMap properties;
        if (file == "SlideStrip")
            properties = {{"captureID", record.id()}, {"files", files}, {"width", 700}};
        if (file == "SlidePreview")
            properties = {{"look", Slides::style()}};

        // Created before the view is loaded, so that warnings raised during loading are recorded
        // too.
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/" + file + ".qml"), QSize(), properties);
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        // The row's tag becomes part of the grab's name, with hyphens for spaces: "photo row
        // empty" gives slides-photo-row-empty.
        QVERIFY(!QmlSmoke::grab(*view.window, "slides-" + QString(QTest::currentDataTag()).replace(' ', '-')).isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
        if (file == "SlideStrip") {
            // The view creates its own model, so it is looked up below the root object. Three real
            // slides and the missing one make four.
            auto *model = view.root()->findChild<SlideStripModel *>();
            QCOMPARE(model->countText(), QStringLiteral("4 slides"));
        }
    }
};

// A Q_OBJECT class declared in a .cpp file needs its generated .moc included in that same file,
// after the class, or the test does not link.
QTEST_MAIN(SlideViewsTest)
#include "test_slide_views.moc"
