/*
 * Tests the way from an answer's Markdown to slide images on disk: parsing sections into slides,
 * choosing the carousel and tiktok sets, reading the author's look from Settings, and drawing and
 * exporting the PNGs. The helpers turn results into short strings to compare, and hide the
 * background writer by waiting until an export or a photo change has ended. A fingerprint of the
 * look, stored next to the images, ties settings and export together, as it decides whether slides
 * are drawn again. Tests that touch settings or files open a TempHome first, because the library,
 * the settings and the writer are shared objects. The canvas tests need none of these and build
 * their look by hand.
 */
#include "held_disk.h"
#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "testsupport.h"
#include "ui/handoffs/slide_canvas.h"
#include "ui/handoffs/slides.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QtTest>

using TestSupport::TempHome;

namespace {

// Slides as "para|para ;; para", line feeds shown as "/".
QString describe(const QList<Slide> &slides)
{
    // A result fits on one line this way: two paragraphs "a" and "b" followed by a slide "c" read
    // "a|b ;; c". An empty list gives an empty string.
    QStringList out;
    for (const Slide &s : slides)
        out << s.paragraphs.join('|').replace('\n', '/');
    return out.join(" ;; ");
}

QString fixtureAnswer()
{
    // The tests below count on this file holding four carousel slides and three tiktok slides,
    // seven in all.
    return QString::fromUtf8(TestSupport::readAll(TestSupport::fixture("slides/content.md")));
}

CaptureRecord makeCapture()
{
    // A fixed start time keeps the capture independent of the clock.
    return ContextLibrary::shared().createCapture(CaptureKind::meeting, "Weekly", {"mic"},
                                                  QDateTime(QDate(2025, 3, 4), QTime(9, 15)));
}

int distinctColours(const QImage &image)
{
    // Looking at every seventh pixel in both directions is enough to tell drawn text from a plain
    // ground, and keeps the set small: 155 by 193 samples for a 1080 by 1350 image. A plain image
    // gives 1.
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

bool regionIsPlain(const QImage &image, const QRect &rect, QRgb ground)
{
    // The bounds are inclusive because QRect::bottom() and right() name the last row and column
    // inside the rectangle, not the ones after it.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) != ground)
                return false;
    return true;
}

// The export, run on the library's writer, once it has ended: the images
// of both sets.
QStringList exported(const QString &answer, const CaptureRecord &capture, bool onlyIfNeeded = false)
{
    // No context or callback is passed, since the end is awaited through the writer instead. The
    // files are listed only after that wait; listed earlier they could be those of the previous
    // export.
    Slides::exportInBackground(answer, capture, onlyIfNeeded, nullptr, {});
    BackgroundWriter::shared().waitFor(Slides::folder(capture));
    return Slides::files(capture, SlideSet::carousel) + Slides::files(capture, SlideSet::tiktok);
}

// The photo stored on the library's writer: whether it was.
bool photoStored(const QString &source)
{
    QObject context;
    // The optional tells "not called back yet" from "called back with false". A callback that does
    // not come in time counts as not stored.
    std::optional<bool> stored;
    Slides::setPhotoInBackground(source, &context, [&](bool ok) { stored = ok; });
    // The wait runs the event loop, so a callback delivered to this thread can arrive while the
    // locals it refers to are still alive.
    if (!QTest::qWaitFor([&] { return stored.has_value(); }))
        return false;
    return *stored;
}

QString fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &p : paths)
        names << QFileInfo(p).fileName();
    return names.join(' ');
}

} // namespace

class SlidesTest : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        // Each row is the body of one section and the slides expected from it in describe's
        // notation. Slides start at "###" headings, whose own text does not appear in the result.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("slides");
        QTest::newRow("headline, joined lines, bullet")
            << "### Slide 1\n**The hook**\nLine one\nLine two\n\n- a point" << "**The hook**|Line one/Line two|a point";
        QTest::newRow("text before first heading dropped") << "Intro\n\n### S1\nbody" << "body";
        // A heading needs text after its marks; without it the line stays in the slide as ordinary
        // text.
        QTest::newRow("bare ### is no heading") << "### S1\na\n###\nb" << "a/###/b";
        QTest::newRow("indented heading counts") << "  ### S1\nx\n\t### S2\ny" << "x ;; y";
        // The shortest headline in these rows. It becomes a paragraph of its own without a blank
        // line after it.
        QTest::newRow("six-character headline") << "### S\n**ab**\nnext" << "**ab**|next";
        // The bold has to reach the end of the line for it to be a headline, so this one joins the
        // next line.
        QTest::newRow("text after closing marker") << "### S\n**ab**c\nnext" << "**ab**c/next";
        // With nothing between the markers this is plain text, although it both starts and ends
        // with two asterisks.
        QTest::newRow("four asterisks") << "### S\n****\nnext" << "****/next";
        // The line begins and ends with bold markers too, but others lie between them, so it is
        // not taken as one bold line.
        QTest::newRow("two bold words inside") << "### S\n**a** and **b**\nnext" << "**a** and **b**/next";
        QTest::newRow("bullets join one paragraph") << "### S\n- one\n* two\n\u2022 three" << "one/two/three";
        // Only the first marker goes; the second belongs to the text.
        QTest::newRow("one marker removed") << "### S\n- - x" << "- x";
        // A line holding just a space counts as blank, so the whole run makes a single paragraph
        // break.
        QTest::newRow("blank lines act as one") << "### S\na\n\n\n \nb" << "a|b";
        QTest::newRow("empty slide dropped") << "### S1\n\n### S2\nx" << "x";
        // The list marker is taken off before the line is judged, so a bold list item is a
        // headline and also closes the paragraph above it.
        QTest::newRow("headline after text") << "### S\ntext\n- **Big**\nmore" << "text|**Big**|more";
        // Lines ending in a carriage return and a line feed come out as separate paragraphs, where
        // a bare line feed would have joined them as "a/b".
        QTest::newRow("crlf") << "### S\r\na\r\nb" << "a|b";
        QTest::newRow("nothing") << "no headings at all" << "";
    }
    void parse()
    {
        QFETCH(QString, body);
        QFETCH(QString, slides);
        QCOMPARE(describe(Slides::parse(body)), slides);
    }

    void slideFromParagraphs()
    {
        // The first paragraph becomes the headline and the others are joined into the support
        // text, with spaces for line feeds and the bold markers removed. The paragraphs themselves
        // keep their markers, as the check on the first one shows.
        const Slide s = Slide::fromParagraphs({"**The hook**", "Line one\nLine two", "a **point**"});
        QCOMPARE(s.headline, QString("The hook"));
        QCOMPARE(s.support, QString("Line one Line two a point"));
        QCOMPARE(s.paragraphs.first(), QString("**The hook**"));
        // One paragraph leaves no support text, and an empty list is allowed and gives an empty
        // headline.
        QCOMPARE(Slide::fromParagraphs({"Only"}).support, QString());
        QCOMPARE(Slide::fromParagraphs({}).headline, QString());
    }

    void matching_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("set");
        QTest::newRow("carousel") << "LinkedIn Carousel" << "carousel";
        QTest::newRow("tiktok") << "TIKTOK script" << "tiktok";
        QTest::newRow("slideshow") << "Vertical slideshow" << "tiktok";
        // A title that fits both sets goes to tiktok, although the carousel word comes first in
        // it.
        QTest::newRow("both words") << "Carousel or TikTok" << "tiktok";
        QTest::newRow("neither") << "Post ideas" << "";
    }
    void matching()
    {
        QFETCH(QString, title);
        QFETCH(QString, set);
        const auto found = SlideSets::matching(title);
        // No match is turned into a null string, which QString compares as equal to the empty one
        // in the table.
        QCOMPARE(found ? SlideSets::raw(*found) : QString(), set);
    }

    void setChoice()
    {
        // The second-level headings pick the set through their titles, and the third-level ones
        // below them make the slides.
        const auto sets = Slides::sets(fixtureAnswer());
        QCOMPARE(sets.keys(), (QList<SlideSet>{SlideSet::carousel, SlideSet::tiktok}));
        QCOMPARE(sets[SlideSet::carousel].size(), 4);
        QCOMPARE(sets[SlideSet::tiktok].size(), 3);
        QCOMPARE(sets[SlideSet::carousel][1].headline, QString("Nobody re-reads notes"));

        // The first section of a set wins when it yields slides; an empty one
        // leaves the set to the next.
        QCOMPARE(Slides::sets("## Carousel\n### S\nfirst\n## Another carousel\n### S\nsecond")[SlideSet::carousel]
                     .first().headline,
                 QString("first"));
        QCOMPARE(Slides::sets("## Carousel\nno slides\n## Another carousel\n### S\nsecond")[SlideSet::carousel]
                     .first().headline,
                 QString("second"));
        // A section whose title matches no set is left out altogether, even though it has a proper
        // slide.
        QVERIFY(Slides::sets("## Ideas\n### Slide 1\nx").isEmpty());
    }

    void authorSettings_data()
    {
        // The expected name cannot be written into the table when it is the user's own, so an
        // asterisk marks those rows and the test looks the name up.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("expectedName");  // "*" for the user's full name
        QTest::addColumn<QString>("expectedHandle");
        QTest::newRow("trimmed, @ added") << " \tAna Ruiz " << "  ana_r\t" << "Ana Ruiz" << "@ana_r";
        QTest::newRow("@ kept") << "Ana" << " @ana " << "Ana" << "@ana";
        QTest::newRow("blank name falls back") << " \t " << " " << "*" << "";
        QTest::newRow("unset") << QString() << QString() << "*" << "";
    }
    void authorSettings()
    {
        TempHome home;
        QFETCH(QString, name);
        QFETCH(QString, handle);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedHandle);
        // A null string leaves the setting untouched, while a blank one is stored. This lets the
        // table tell "unset" from "blank", which must both fall back.
        if (!name.isNull())
            Settings::shared().setValue("slideName", name);
        if (!handle.isNull())
            Settings::shared().setValue("slideHandle", handle);
        // Checked first, because with an empty user name the fallback rows could pass without
        // proving anything.
        QVERIFY(!Slides::fullUserName().isEmpty());
        QCOMPARE(Slides::name(), expectedName == "*" ? Slides::fullUserName() : expectedName);
        QCOMPARE(Slides::handle(), expectedHandle);
    }

    void lookAndFingerprint()
    {
        TempHome home;
        // The fields are style, ground, name, handle, verified and photo, parted by bars. The
        // handle is empty here, hence the two bars in a row.
        QCOMPARE(Slides::style(), "tweet|black|" + Slides::fullUserName() + "||false|0");
        QVERIFY(!Slides::look().photo);

        Settings::shared().setValue("slideStyle", "Bold");  // only exactly "bold" is bold
        QCOMPARE(Slides::look().style, SlideStyle::tweet);
        Settings::shared().setValue("slideStyle", "bold");
        Settings::shared().setValue("slideGround", "dim");
        Settings::shared().setValue("slideName", "Ana");
        Settings::shared().setValue("slideHandle", "ana");
        Settings::shared().setValue("slideVerified", true);
        QCOMPARE(Slides::look().style, SlideStyle::bold);
        // The stored handle "ana" shows up with its @, so the fingerprint holds the values as they
        // are drawn and not the raw settings.
        QCOMPARE(Slides::style(), QString("bold|dim|Ana|@ana|true|0"));
        Settings::shared().setValue("slideGround", "");
        QCOMPARE(Slides::look().ground, QString());
    }

    void exportWritesSets()
    {
        TempHome home;
        const CaptureRecord capture = makeCapture();
        const QString dir = Slides::folder(capture);
        // The fixture has four carousel slides, so nothing overwrites number nine: it can only
        // vanish if the export clears older images. The text file beside it is not a slide and has
        // to survive.
        QVERIFY(TestSupport::writeFile(dir + "/carousel-09.png", "stale"));
        QVERIFY(TestSupport::writeFile(dir + "/notes.txt", "keep"));

        const QStringList written = exported(fixtureAnswer(), capture);
        // Four carousel slides and three tiktok slides.
        QCOMPARE(written.size(), 7);
        QCOMPARE(fileNames(Slides::files(capture, SlideSet::carousel)),
                 QString("carousel-01.png carousel-02.png carousel-03.png carousel-04.png"));
        QCOMPARE(fileNames(Slides::files(capture, SlideSet::tiktok)),
                 QString("tiktok-01.png tiktok-02.png tiktok-03.png"));
        QVERIFY(QFile::exists(dir + "/notes.txt"));
        for (const QString &path : written) {
            const QImage image(path);
            // The two sets share their width and differ in height, and the file name tells which
            // set an image belongs to.
            const QSize expected = path.contains("tiktok") ? QSize(1080, 1920) : QSize(1080, 1350);
            QCOMPARE(image.size(), expected);
            QVERIFY2(distinctColours(image) > 20, qPrintable(path));  // text was drawn
        }
        // The export leaves the look's fingerprint in the folder, for needsExport to go by later.
        QCOMPARE(TestSupport::readAll(dir + "/.style"), Slides::style().toUtf8());
        QVERIFY(home.logLines().last().endsWith("INFO [slides] exported 7 slides for " + capture.id()));
    }

    void exportSkipsWhenLookUnchanged()
    {
        TempHome home;
        const CaptureRecord capture = makeCapture();
        QVERIFY(Slides::needsExport(capture));  // nothing stored yet
        // Asking to export only if needed still writes everything the first time.
        QCOMPARE(exported(fixtureAnswer(), capture, true).size(), 7);
        const QString first = Slides::folder(capture) + "/carousel-01.png";
        const QDateTime stamp = QFileInfo(first).lastModified();
        {
            // The time is moved back a minute so that a second rendering would show even if it
            // came within the same tick of the file system's clock. Append mode opens the file for
            // writing without emptying it, and the inner block closes it before its time is read
            // again.
            QFile file(first);
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.setFileTime(stamp.addSecs(-60), QFileDevice::FileModificationTime));
        }

        QVERIFY(!Slides::needsExport(capture));
        exported(fixtureAnswer(), capture, true);
        QCOMPARE(QFileInfo(first).lastModified(), stamp.addSecs(-60));  // not rendered again

        Settings::shared().setValue("slideStyle", "bold");
        // A change of setting is enough to make the export due; neither the answer nor the images
        // have changed.
        QVERIFY(Slides::needsExport(capture));
        exported(fixtureAnswer(), capture, true);
        QVERIFY(QFileInfo(first).lastModified() > stamp.addSecs(-60));

        // An unreadable fingerprint means export again.
        TestSupport::writeFile(Slides::folder(capture) + "/.style", QByteArray("\xff\xfe", 2));
        QVERIFY(Slides::needsExport(capture));
    }

    void exportWithoutSetsClearsFolder()
    {
        TempHome home;
        const CaptureRecord capture = makeCapture();
        // The first export fills the folder so that the second has seven images to take away.
        exported(fixtureAnswer(), capture);
        QVERIFY(exported("## Ideas\n### Slide 1\nnot a set", capture).isEmpty());
        QVERIFY(Slides::files(capture, SlideSet::carousel).isEmpty());
        QVERIFY(Slides::files(capture, SlideSet::tiktok).isEmpty());
        // The fingerprint is written even when the export yields no image.
        QCOMPARE(TestSupport::readAll(Slides::folder(capture) + "/.style"), Slides::style().toUtf8());
        QVERIFY(home.logLines().last().endsWith("exported 0 slides for " + capture.id()));
    }

    void filesSortAsText()
    {
        TempHome home;
        const CaptureRecord capture = makeCapture();
        const QString dir = Slides::folder(capture);
        // The names cover the sorting and three things to leave out: another set, another file
        // type and a longer prefix.
        for (const char *name : {"carousel-11.png", "carousel-100.png", "carousel-10.png", "carousel-02.png",
                                 "tiktok-01.png", "carousel-03.txt", "carouselx-01.png"})
            TestSupport::writeFile(dir + '/' + name, "x");
        // Sorted as text, 100 comes before 11 because its second digit is smaller. Anyone
        // numbering by position in this list has to allow for that beyond 99 slides.
        QCOMPARE(fileNames(Slides::files(capture, SlideSet::carousel)),
                 QString("carousel-02.png carousel-10.png carousel-100.png carousel-11.png"));
        // Numbers are padded to two digits and simply grow wider after that: index 100 gives 101.
        QCOMPARE(Slides::fileName(SlideSet::carousel, 100), QString("carousel-101.png"));
        QCOMPARE(Slides::fileName(SlideSet::tiktok, 11), QString("tiktok-12.png"));
    }

    void profilePhoto()
    {
        TempHome home;
        // A 300 × 500 portrait: red top 100 rows, green middle square, blue bottom.
        QImage picture(300, 500, QImage::Format_RGB32);
        picture.fill(Qt::green);
        // Red fills rows 0 to 99 and, mirrored from below, blue fills rows 400 to 499. That leaves
        // a green square of 300 by 300 in the middle.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 300; ++x) {
                picture.setPixel(x, y, qRgb(255, 0, 0));
                picture.setPixel(x, 499 - y, qRgb(0, 0, 255));
            }
        const QString source = home.path() + "/portrait.png";
        QVERIFY(picture.save(source));

        QVERIFY(photoStored(source));
        const QImage onDisk(Slides::photoPath());
        // The middle square is enlarged from 300 to 400 pixels a side.
        QCOMPARE(onDisk.size(), QSize(400, 400));
        // The source format has no alpha channel, so the stored photo gained one on the way.
        QVERIFY(onDisk.hasAlphaChannel());
        // The corners are the telling points: a crop placed too high or too low would bring in red
        // or blue there.
        for (const QPoint p : {QPoint(0, 0), QPoint(399, 0), QPoint(200, 200), QPoint(0, 399), QPoint(399, 399)})
            QCOMPARE(QColor(onDisk.pixel(p)).name(), QString("#00ff00"));
        QVERIFY(home.logLines().last().endsWith("INFO [slides] saved profile photo"));
        QVERIFY(Slides::look().photo);
        // Storing a photo changes the fingerprint's last field, so slides drawn without it are due
        // for another export.
        QVERIFY(!Slides::style().endsWith("|0"));

        // Not a picture: nothing changes.
        TestSupport::writeFile(home.path() + "/broken.png", "not a png");
        // The failure comes back through the callback, and the photo stored before stays as it
        // was.
        QVERIFY(!photoStored(home.path() + "/broken.png"));
        QCOMPARE(QImage(Slides::photoPath()).size(), QSize(400, 400));

        QObject context;
        // Counts the removals that reported success, since adding a bool adds 0 or 1. It is
        // declared outside the block because the first callback may run after the block has ended.
        int removed = 0;
        {
            // Removed by the writer in its turn, through the disk it writes
            // on: a disk held holds it.
            TestSupport::HeldDisk disk;
            Slides::removePhotoInBackground(&context, [&](bool ok) { removed += ok; });
            // Either outcome ends the wait: the removal reaching the held disk, or the file being
            // gone. A removal that went past the disk then fails on the next check with a clear
            // message, not on a timeout.
            QTRY_VERIFY(disk.arrived() == 1 || !QFileInfo::exists(Slides::photoPath()));
            QVERIFY2(QFileInfo::exists(Slides::photoPath()), "the photo was removed past the held disk");
            // No success may be reported while the file is still there.
            QCOMPARE(removed, 0);
        }
        // The second finds none, which is as good as removed.
        Slides::removePhotoInBackground(&context, [&](bool ok) { removed += ok; });
        // The first removal goes through once the hold has ended, so its callback and that of the
        // second make two.
        QTRY_COMPARE(removed, 2);
        QVERIFY(!Slides::look().photo);
        QVERIFY(Slides::style().endsWith("|false|0"));
    }

    void tweetFitting()
    {
        SlideLook look;
        look.name = "Ana";
        TweetCanvas first{Slide::fromParagraphs({"**Short hook**"}), 0, 3, SlideSet::carousel, look};
        // A first slide starts from 80 and later ones from 58; a short text keeps the full size.
        QCOMPARE(first.fittedSize(), 80);
        // Only the index changes in the copy. The size follows it, so it is worked out from the
        // current fields when asked for.
        TweetCanvas later = first;
        later.index = 1;
        QCOMPARE(later.fittedSize(), 58);

        // A very long paragraph takes the smallest size and runs past the area.
        const QString wall = QStringList(60, "the quick brown fox jumps over the lazy dog").join(' ');
        TweetCanvas overflowing{Slide::fromParagraphs({wall}), 0, 2, SlideSet::carousel, look};
        QCOMPARE(overflowing.fittedSize(), 44);
        // The size stops at its floor instead of shrinking until the text fits, so the block may
        // be taller than its area. For later slides the floor is 34 in place of 44.
        QVERIFY(overflowing.blockHeight(44) > overflowing.textArea().height());
        overflowing.index = 1;
        QCOMPARE(overflowing.fittedSize(), 34);
        // The area leaves room around the text: 888 by 1110 on a slide of 1080 by 1350. The tiktok
        // slide is taller but has a narrower area.
        QCOMPARE(overflowing.textArea().size(), QSizeF(888, 1110));
        overflowing.set = SlideSet::tiktok;
        QCOMPARE(overflowing.textArea().size(), QSizeF(824, 1200));
        // Text running past its area must not change the size of the image.
        const QImage image = AnySlideCanvas{overflowing.slide, 1, 2, SlideSet::tiktok, look}.render();
        QCOMPARE(image.size(), QSize(1080, 1920));

        // A medium text lands between the extremes, and bigger is never chosen
        // when it does not fit.
        TweetCanvas medium{Slide::fromParagraphs({QStringList(14, "the quick brown fox jumps").join(' ')}), 0, 2,
                           SlideSet::carousel, look};
        // Sizes go in steps of two, so the right one fits while the next, two larger, does not.
        // The bounds only make sure that this text tests the search and not one of its ends.
        const int size = medium.fittedSize();
        QVERIFY(size < 80 && size > 44);
        QVERIFY(medium.blockHeight(size) <= medium.textArea().height());
        QVERIFY(medium.blockHeight(size + 2) > medium.textArea().height());
    }

    void palettes_data()
    {
        // The backgrounds are exact colours. A ground word that is not known draws black, and so
        // does "dim" in the bold style.
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("ground");
        QTest::addColumn<QColor>("background");
        QTest::newRow("tweet white") << "tweet" << "white" << QColor(255, 255, 255);
        QTest::newRow("tweet dim") << "tweet" << "dim" << QColor(21, 32, 43);
        QTest::newRow("tweet black") << "tweet" << "black" << QColor(0, 0, 0);
        QTest::newRow("tweet other word") << "tweet" << "sepia" << QColor(0, 0, 0);
        QTest::newRow("bold white") << "bold" << "white" << QColor(255, 255, 255);
        QTest::newRow("bold dim draws black") << "bold" << "dim" << QColor(0, 0, 0);
    }
    void palettes()
    {
        QFETCH(QString, style);
        QFETCH(QString, ground);
        QFETCH(QColor, background);
        SlideLook look;
        look.style = style == "bold" ? SlideStyle::bold : SlideStyle::tweet;
        look.ground = ground;
        look.name = "Ana";
        const QImage image = AnySlideCanvas{Slide::fromParagraphs({"Hello"}), 0, 1, SlideSet::carousel, look}.render();
        // Both points lie two pixels in from opposite corners, the last pixel being (1079, 1349),
        // so they are clear of the text and show that the ground covers the whole slide.
        QCOMPARE(QColor(image.pixel(2, 2)), background);
        QCOMPARE(QColor(image.pixel(1077, 1347)), background);
        // A slide without any text would give a single colour here.
        QVERIFY(distinctColours(image) > 5);
    }

    void boldArrowOnlyBeforeLast()
    {
        SlideLook look;
        // The ground is left at its default, which draws black, the colour the region is compared
        // with.
        look.style = SlideStyle::bold;
        const Slide slide = Slide::fromParagraphs({"Headline"});
        // Right end of the bottom row, inside the content insets.
        const QRect arrowArea(900, 1150, 84, 104);
        // Both images show the same text in a set of three and differ only in position, index 1
        // having a slide after it and index 2 none. What differs in the region is therefore the
        // arrow.
        const QImage middle = AnySlideCanvas{slide, 1, 3, SlideSet::carousel, look}.render();
        const QImage last = AnySlideCanvas{slide, 2, 3, SlideSet::carousel, look}.render();
        QVERIFY(!regionIsPlain(middle, arrowArea, qRgb(0, 0, 0)));
        QVERIFY(regionIsPlain(last, arrowArea, qRgb(0, 0, 0)));
    }

    void boldHeadlineShrinksToHalfAtMost()
    {
        SlideCanvas fits{Slide::fromParagraphs({"Short"}), 0, 2, SlideSet::carousel, false, "@a"};
        // A short headline keeps its full size, 116 on the first slide and 96 on later ones.
        QCOMPARE(fits.headlineSize(), 116);
        fits.index = 1;
        QCOMPARE(fits.headlineSize(), 96);
        const QString longer = QStringList(12, "headline words").join(' ');
        // The support line takes room as well, so the headline has to give way to it.
        SlideCanvas squeezed{Slide::fromParagraphs({longer, "support line"}), 1, 2, SlideSet::carousel, false, "@a"};
        QVERIFY(squeezed.headlineSize() < 96);
        // 48 is half of the 96 a later slide starts from.
        QVERIFY(squeezed.headlineSize() >= 48);
        SlideCanvas huge{Slide::fromParagraphs({QStringList(80, "word").join(' ')}), 0, 2, SlideSet::tiktok, true, ""};
        // Eighty words on a first tiktok slide come to exactly 62. That is more than 58, half of
        // the carousel's 116, so the sets do not share one floor.
        QCOMPARE(huge.headlineSize(), 62);
    }
};

// QTEST_MAIN creates the application object before the tests run; drawing text and waiting in the
// event loop both depend on it. The .moc include has to follow the class it was generated from.
QTEST_MAIN(SlidesTest)
#include "test_slides.moc"
