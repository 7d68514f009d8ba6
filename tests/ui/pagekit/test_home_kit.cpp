// The colour and text rules of the page kits and the day groups of captures.
#include "testsupport.h"
#include "ui/pagekit/page_kit.h"
#include "ui/pagekit/home_kit.h"
#include "ui/kit/theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QtTest>

// Table-driven checks of functions that get their name, day, font or width as arguments. A QTEST
// call compares its first argument with the value of the named column in the current row.
class HomeKitTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other slots. The expected month and weekday names are English, and the
    // capture times below are local times in this zone.
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Oslo"); }

    // An index is the sum of the characters' code values modulo 5. "ABC" gives 65 + 66 + 67 = 198,
    // so 3 as written, and 294, so 4, once lower-cased. A trailing space adds 32, which moves the
    // index by 2: from 4 past the end to 1.
    void avatarColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("homeIndex");  // HomeTone: sum of scalars as written
        QTest::addColumn<int>("kitIndex");   // PeopleKit: sum of the lower-cased scalars
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("ABC") << "ABC" << 3 << 4;  // 198 and 294
        QTest::newRow("abc") << "abc" << 4 << 4;
        QTest::newRow("three spaces") << "   " << 1 << 1;
        QTest::newRow("trailing space moves two on") << "abc " << 1 << 1;
        QTest::newRow("É counts 201") << "É" << 1 << 3;  // 201; é is 233
    }
    // A string of one character whose code is the index itself has that index as its sum, so it
    // picks the expected palette entry without the colours being listed here. Small control codes
    // are not altered by lower-casing.
    void avatarColours()
    {
        QFETCH(QString, name);
        QFETCH(int, homeIndex);
        QFETCH(int, kitIndex);
        QCOMPARE(HomeTone::avatar(name).background, HomeTone::avatar(QString(QChar(homeIndex))).background);
        QCOMPARE(PeopleKit::tint(name).ink, PeopleKit::tint(QString(QChar(kitIndex))).ink);
    }

    void twoPalettesStayApart()
    {
        // The same index, slightly different colours: two rules, two tables.
        QCOMPARE(HomeTone::avatar("").ink, QColor::fromRgbF(0.42f, 0.37f, 0.76f));
        // The empty name sums to 0 and so gives the first entry; the character with code 3 below
        // gives the fourth.
        QCOMPARE(PeopleKit::tint("").ink, QColor::fromRgbF(0.416f, 0.373f, 0.757f));
        QCOMPARE(HomeTone::avatar(QString(QChar(3))).background, QColor::fromRgbF(0.902f, 0.941f, 0.98f));
        QCOMPARE(PeopleKit::tint(QString(QChar(3))).background, QColor::fromRgbF(0.890f, 0.933f, 0.984f));
    }

    // The letter is the first one of the name in upper case; the initials come from the first two
    // words. Runs of spaces yield no empty words, and a name without any letter gives "?".
    void letters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kitLetter");
        QTest::addColumn<QString>("initials");
        QTest::newRow("empty") << "" << "?" << "?";
        QTest::newRow("spaces") << "   " << "?" << "?";
        QTest::newRow("three words") << "ana maria ruiz" << "A" << "AM";
        QTest::newRow("leading spaces") << "  bo  lind" << "B" << "BL";
        QTest::newRow("tab does not split") << "ann\tlee" << "A" << "A";
        // The e and its combining accent are two code units but one visible character, so taking a
        // single code unit would lose the accent.
        QTest::newRow("whole grapheme") << "e\u0301mile zola" << "E\u0301" << "E\u0301Z";
    }
    void letters()
    {
        QFETCH(QString, name);
        QTEST(PeopleKit::letter(name), "kitLetter");
        QTEST(PagePieces::initials(name), "initials");
    }

    // A text in year-month-day form is shortened and loses its year, whichever it is; other text
    // comes back unchanged.
    void shortDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a day of another year") << "2019-03-04" << "Mar 4";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("a phrase") << "next week" << "next week";
        QTest::newRow("another form") << "04.03.2025" << "04.03.2025";
    }
    void shortDates()
    {
        QFETCH(QString, text);
        QTEST(PagePieces::shortDate(text), "shown");
    }

    void buttonsAndTags()
    {
        using namespace HomeKit;
        QCOMPARE(buttonFill(ButtonKind::outline, false, false), 0.0);
        QCOMPARE(buttonFill(ButtonKind::outline, true, false), 0.045);
        QCOMPARE(buttonFill(ButtonKind::black, false, true), 0.75);
        QCOMPARE(buttonFill(ButtonKind::quiet, true, true), 0.12);  // pressed wins
        QCOMPARE(buttonInk(ButtonKind::black), QColor(Qt::white));
        // The live tone has no colours of its own and shares those of the plain tag.
        QCOMPARE(tagInk(TagTone::live), tagInk(TagTone::plain));
        QCOMPARE(tagFill(TagTone::live), tagFill(TagTone::plain));
        QCOMPARE(tagInk(TagTone::warn), HomeTone::warn());
        // The alpha alone is compared, since the other channels of a fully transparent colour do
        // not show.
        QCOMPARE(PeopleKit::pillBackground(PeopleKit::PillKind::outline, false).alpha(), 0);
        QCOMPARE(PeopleKit::pillBackground(PeopleKit::PillKind::black, true), QColor::fromRgbF(0.13f, 0.13f, 0.13f));
    }

    // Texts fitted to a narrow column: a wider room than the text needs keeps
    // the first label and the full size; a narrower one picks the next label,
    // or the largest size at which each word fits alone.
    void fittingToARoom_data()
    {
        // Measuring the room in widths of the longest word keeps the rows independent of the font
        // that the machine provides.
        QTest::addColumn<double>("room");  // in widths of the word "tomorrow" at 12 px
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("size");
        QTest::newRow("room to spare") << 3.0 << "Thu · tomorrow" << 12;
        QTest::newRow("the longest word just fits") << 1.0 << "Thu" << 12;
        // The size falls roughly in step with the width: 0.88 of 12 px is 10.56, so 10 is the
        // largest whole size at which "tomorrow" fits. At 0.2 the result would be about 2, and the
        // lower limit of 9 applies.
        QTest::newRow("a little short") << 0.88 << "Thu" << 10;
        QTest::newRow("far too short") << 0.2 << "T" << 9;
    }
    void fittingToARoom()
    {
        QFETCH(double, room);
        QFont font = QGuiApplication::font();
        font.setPixelSize(12);
        const double width = room * QFontMetricsF(font).horizontalAdvance("tomorrow");
        // A label has to fit as a whole, whereas the size below needs just the longest word to
        // fit. That is why a room of one word already drops to "Thu" but keeps 12 px.
        QTEST(HomeKit::fittingLabel({"Thu · tomorrow", "Thu", "T"}, width, font), "label");
        const int size = HomeKit::fittingPixelSize("Thu · tomorrow", width, font, 9);
        QTEST(size, "size");
        // An empty text has no word that could be too wide, so it keeps the font's own size even
        // in the narrowest room.
        QCOMPARE(HomeKit::fittingPixelSize("", width, font, 9), 12);
    }

    // A weekday name stands for a day up to six days back; at seven it would be the same name as
    // today's, so a date takes over. The distance is looked at before the year: December 31 seen
    // from January 2 is still "Wednesday", while December 26, a full week back, is shown with its
    // year.
    void dayTitles_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("title");
        const QDate wed(2026, 3, 4);
        QTest::newRow("today") << wed << wed << "Today";
        QTest::newRow("yesterday") << wed.addDays(-1) << wed << "Yesterday";
        QTest::newRow("six days back: weekday") << wed.addDays(-6) << wed << "Thursday";
        QTest::newRow("seven days back: date") << wed.addDays(-7) << wed << "Wed, Feb 25";
        QTest::newRow("ahead: weekday") << wed.addDays(3) << wed << "Saturday";
        QTest::newRow("last year, few days back: weekday") << QDate(2025, 12, 31) << QDate(2026, 1, 2) << "Wednesday";
        QTest::newRow("last year, a week back: with year") << QDate(2025, 12, 26) << QDate(2026, 1, 2) << "Dec 26, 2025";
    }
    void dayTitles()
    {
        QFETCH(QDate, day);
        QFETCH(QDate, today);
        QTEST(HomeDay::title(day, today), "title");
    }

    // Days come newest first, and within a day the latest start comes first. Captures with the
    // same start keep their order from the input.
    void dayGroups()
    {
        // The id read back below is the last part of the folder path; no such folder has to exist.
        auto record = [](const QString &id, const QDateTime &start) {
            CaptureRecord r;
            r.folder = "/tmp/" + id;
            r.meta.startedAt = start;
            // 23:50 plus 50 minutes ends at 00:40 on the next day, so grouping by the end would
            // put this capture under the wrong day.
            if (id == "late")
                r.meta.endedAt = start.addSecs(3000);  // past midnight: still its start's day
            return r;
        };
        const QDate today(2026, 3, 4);
        const QList<CaptureRecord> input{record("nine", QDateTime(today, QTime(9, 0))),
                                         record("late", QDateTime(today.addDays(-1), QTime(23, 50))),
                                         record("five", QDateTime(today, QTime(17, 0))),
                                         record("twin-a", QDateTime(today.addDays(-1), QTime(8, 0))),
                                         record("twin-b", QDateTime(today.addDays(-1), QTime(8, 0)))};
        const QList<HomeDay> days = HomeDay::group(input);
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].day, today);
        QStringList ids;
        for (const HomeDay &day : days) {
            for (const CaptureRecord &r : day.records)
                ids << r.id();
            // The bar closes each day, so the comparison also proves where one day ends and the
            // next begins.
            ids << "|";
        }
        QCOMPARE(ids, QStringList({"five", "nine", "|", "late", "twin-a", "twin-b", "|"}));
        QVERIFY(HomeDay::group({}).isEmpty());
        // The same days by the records' places, for the rows kept beside them.
        QList<QList<qsizetype>> places;
        for (const DayGroups::Day &day : HomeDay::groupPlaces(input))
            places << day.places;
        // The numbers are positions in the input list: 2 and 0 are "five" and "nine", 1 is "late",
        // and 3 and 4 are the twins. The order must match that of the grouped records above.
        QCOMPARE(places, (QList<QList<qsizetype>>{{2, 0}, {1, 3, 4}}));
    }
};

// Creates the application object before the slots run; the font measurements above depend on it.
QTEST_MAIN(HomeKitTest)
#include "test_home_kit.moc"
