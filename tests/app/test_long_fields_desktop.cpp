// uses-x-display
// The real app on the test display over a library whose files hold names and
// titles of a megabyte (a capture's title and attendees, a person page, a
// project page, a promise, an idea, an Ask thread, an engine, a writing
// voice): it starts, shows Today, the capture, the person and the Ask list,
// answers a second start and ends on SIGTERM, and the files keep their text.
#include "desktop_fixture.h"
#include "library/capture_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <csignal>

using TestSupport::lastLibraryPage;
using TestSupport::readAll;
using TestSupport::writeFile;

class LongFieldsDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void pagesShowAndTheAppEnds()
    {
        TestSupport::DesktopFixture fixture;
        const TestSupport::TempHome &home = fixture.home;
        const QString root = home.root();
        const auto big = [](char c) { return QString(1000000, QChar(c)); };

        const QString id = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd") + "-0900-meeting";
        CaptureMeta meta;
        meta.title = "Pricing " + big('t');
        meta.kind = CaptureKind::meeting;
        meta.startedAt = QDateTime(QDate::currentDate().addDays(-1), QTime(9, 0));
        meta.endedAt = meta.startedAt.addSecs(600);
        meta.sources = {"mic"};
        meta.attendees = QStringList{QString(10000, QChar('a'))};  // meta.json is read up to 1 MiB
        QVERIFY(writeFile(root + "/captures/" + id + "/meta.json", meta.encode()));
        QVERIFY(writeFile(root + "/captures/" + id + "/notes.md", "Pricing agreed.\n"));
        QVERIFY(writeFile(root + "/memory/people/ana.md",
                          ("---\nname: " + big('n') + "\nrole: " + big('r') + "\n---\n\n# Ana\n\n## About\n- "
                           + big('b') + "\n")
                              .toUtf8()));
        QVERIFY(writeFile(root + "/memory/projects/atlas.md",
                          ("---\nname: " + big('p') + "\nstatus: " + big('s') + "\n---\n\n# Atlas\n").toUtf8()));
        QVERIFY(writeFile(root + "/memory/promises.md",
                          ("# Promises\n\n- [ ] " + big('w') + " · Me → [[people/ana|" + big('n')
                           + "]] · due 2001-01-01 · 2001-01-01 ^p-1\n")
                              .toUtf8()));
        QVERIFY(writeFile(root + "/memory/ideas.md", ("# Ideas\n\n- **" + big('h') + "** — " + big('i') + " ^i-1\n").toUtf8()));
        QVERIFY(writeFile(root + "/asks/2025-03-04-0900-pricing.md",
                          ("---\ntitle: " + big('q') + "\ncreated: 2025-03-04T09:00:00Z\n---\n\n# Pricing\n").toUtf8()));
        QVERIFY(writeFile(root + "/engines/odd.md", ("---\nname: " + big('e') + "\n---\nSum it up.\n").toUtf8()));
        QVERIFY(writeFile(root + "/voices/mine.md", ("---\nname: " + big('v') + "\n---\nWrite like me.\n").toUtf8()));
        QMap<QString, QByteArray> files;
        for (const QString &file : {QString("/memory/people/ana.md"),
                                    QString("/memory/projects/atlas.md"), QString("/asks/2025-03-04-0900-pricing.md"),
                                    QString("/engines/odd.md"), QString("/voices/mine.md")})
            files.insert(file, readAll(root + file));

        QVERIFY2(fixture.start(), fixture.tail());
        for (const QString &place : {QString("today"), "capture/" + id, QString("person/ana"),
                                     QString("project/atlas"), QString("promises"), QString("ask")}) {
            QCOMPARE(fixture.again({"--open", place}), 0);
            const QString page = place.startsWith("capture/") ? "captureNote " + id : QString(place).replace('/', ' ');
            QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), page, 20000);
        }
        // The app still answers: a second start hands over and ends.
        QCOMPARE(fixture.again(), 0);

        ::kill(pid_t(fixture.app->process.processId()), SIGTERM);
        QVERIFY2(fixture.app->process.waitForFinished(10000), fixture.tail());
        QCOMPARE(fixture.app->process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(fixture.app->process.exitCode(), 0);
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY2(readAll(root + it.key()) == it.value(), qPrintable(it.key()));
        // The capture's meta.json may have been rewritten (a memorized
        // stamp); its title and attendees are whole.
        const QJsonObject saved = QJsonDocument::fromJson(readAll(root + "/captures/" + id + "/meta.json")).object();
        QCOMPARE(saved.value("title").toString(), meta.title);
        QCOMPARE(saved.value("attendees").toArray().first().toString(), meta.attendees->first());
    }
};

QTEST_MAIN(LongFieldsDesktopTest)
#include "test_long_fields_desktop.moc"
