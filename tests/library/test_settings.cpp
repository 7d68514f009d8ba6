// The settings file as the app writes it: each change rewrites its key's
// line alone, in a text QSettings reads back to the same value, keeping what
// another program wrote (its keys, comments, sections, line breaks), through
// the library's one atomic write and nothing beside it.
#include "library/background_writer.h"
#include "library/settings.h"
#include "library/text_utils.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Waits until the shared background writer is done with this path before reading. Without the
// wait, a check right after setValue() could see the bytes from before the change.
QByteArray written(const QString &path)
{
    BackgroundWriter::shared().waitFor(path);
    return TestSupport::readAll(path);
}

} // namespace

// The cases share Settings::shared() and BackgroundWriter::shared(), so each makes its TempHome
// before asking for the path, and waits through written() before checking what the file holds.
class SettingsTest : public QObject
{
    Q_OBJECT
private slots:
    // Every kind of value the app keeps, and texts that need escaping, read
    // back by QSettings as what was set, in a file it made itself or in one
    // the app wrote.
    void valuesReadBackAsSet_data()
    {
        // A QVariant column keeps each row's type, which later decides how the value read back is
        // compared.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("plain") << QVariant(QString("codex"));
        QTest::newRow("empty") << QVariant(QString());
        QTest::newRow("at sign first") << QVariant(QString("@home"));
        QTest::newRow("separators") << QVariant(QString("a, b; c=d"));
        QTest::newRow("spaces at the ends") << QVariant(QString("  lead and trail "));
        QTest::newRow("quote and backslash") << QVariant(QString("say \"hi\" \\ there\\"));
        // The literal is split after \x01 because a hex escape takes every hex digit that follows:
        // "\x012" would be one character, not the control character and then a 2.
        QTest::newRow("controls") << QVariant(QString("line\nbreak\ttab\r\x01" "2\x7f"));
        QTest::newRow("beyond ASCII") << QVariant(QString::fromUtf8("Zoë · ☃ · 😀"));
        QTest::newRow("brackets") << QVariant(QString("[General]"));
        QTest::newRow("no addresses") << QVariant(QStringList());
        QTest::newRow("one address") << QVariant(QStringList{"me@x.io"});
        // The items hold what a list's own syntax uses: a comma inside an item, an at sign first,
        // and spaces at both ends. A wrong escape would change the number of items or their text.
        QTest::newRow("addresses") << QVariant(QStringList{"me@x.io", "a, b", "@c", " d "});
        QTest::newRow("flag on") << QVariant(true);
        QTest::newRow("flag off") << QVariant(false);
        QTest::newRow("minute") << QVariant(1020);
        QTest::newRow("negative") << QVariant(-7);
        QTest::newRow("moment") << QVariant(QDateTime(QDate(2025, 3, 4), QTime(9, 30), Qt::UTC));
        QTest::newRow("day") << QVariant(QDate(2025, 3, 4));
        QTest::newRow("window place") << QVariant(QRect(10, 20, 640, 480));
    }
    void valuesReadBackAsSet()
    {
        QFETCH(QVariant, value);
        TestSupport::TempHome home;
        const QString path = Settings::shared().path();
        // The first round starts with no settings file, the second with one QSettings made that
        // already holds an old value under the same key, so both adding a line and replacing a
        // foreign one are tried.
        for (const bool fromQSettings : {false, true}) {
            if (fromQSettings) {
                QSettings made(path, QSettings::IniFormat);
                made.setValue("other", "kept");
                made.setValue("value", "old");
                // The file has to be on disk before useFile() points the store at it; setValue()
                // alone leaves the change in QSettings' memory.
                made.sync();
                Settings::shared().useFile(path);
            }
            Settings::shared().setValue("value", value);
            written(path);
            QSettings read(path, QSettings::IniFormat);
            QCOMPARE(read.status(), QSettings::NoError);
            const QVariant back = read.value("value");
            // An INI file holds flags and numbers as plain text, so 1020 comes back as the string
            // "1020" and is converted before comparing. The same goes for lists, as a single item
            // reads back as a plain string. The default compares the variants themselves, so a
            // date or rectangle must return with its type.
            switch (value.metaType().id()) {
            case QMetaType::QStringList: QCOMPARE(back.toStringList(), value.toStringList()); break;
            case QMetaType::Bool: QCOMPARE(back.toBool(), value.toBool()); break;
            case QMetaType::Int: QCOMPARE(back.toInt(), value.toInt()); break;
            default: QCOMPARE(back, value);
            }
            if (fromQSettings)
                QCOMPARE(read.value("other").toString(), QString("kept"));
            // The store reads its own file back the same.
            Settings::shared().useFile(path);
            QCOMPARE(Settings::shared().value("value").toString(), value.toString());
            // Clears this round's file and points the store at the path again, so the next round
            // doesn't build on it.
            QFile::remove(path);
            Settings::shared().useFile(path);
        }
    }

    // A change touches its key's line and nothing else of the file; a key
    // another program wrote after the app read the file stays.
    void aChangeKeepsTheRestOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");  // invalid: removed
        QTest::addColumn<QByteArray>("after");
        const QByteArray crlf = "; mine\r\n[General]\r\naiProvider=codex\r\nownEmail=me@x.io\r\n\r\n[window]\r\nsize=2\r\n";
        // replace() edits in place, so each row works on a copy of crlf and the expected bytes
        // differ from it at the named spot only.
        QTest::newRow("CR LF, changed") << crlf << "aiProvider" << QVariant("claude")
                                        << QByteArray(crlf).replace("codex", "claude");
        // A new key goes after the last key of [General], ahead of the blank line before [window],
        // and takes the file's CR LF.
        QTest::newRow("CR LF, added") << crlf << "onboarded" << QVariant(true)
                                      << QByteArray(crlf).replace("me@x.io\r\n", "me@x.io\r\nonboarded=true\r\n");
        QTest::newRow("CR LF, removed") << crlf << "ownEmail" << QVariant()
                                        << QByteArray(crlf).replace("ownEmail=me@x.io\r\n", "");
        // The key has no section, so it belongs to [General]: size=3 is added there and size=2
        // under [window] stays.
        QTest::newRow("a key of another section is not it") << crlf << "size" << QVariant(3)
                                                            << QByteArray(crlf).replace("me@x.io\r\n", "me@x.io\r\nsize=3\r\n");
        // The new [General] block goes in front with a blank line after it; put at the end, the
        // key would fall under [window].
        QTest::newRow("no top level yet") << QByteArray("[window]\nsize=2") << "aiProvider" << QVariant("codex")
                                          << QByteArray("[General]\naiProvider=codex\n\n[window]\nsize=2");
        // Keys ahead of any section header count as top level, so b is found there and no
        // [General] is added. The spaces in "a = 1" and the missing last break stay as they were.
        QTest::newRow("keys before any section, no last break") << QByteArray("a = 1\nb=2") << "b" << QVariant(5)
                                                                << QByteArray("a = 1\nb=5");
        QTest::newRow("added after a last line without a break") << QByteArray("[General]\na=1") << "b" << QVariant(2)
                                                                 << QByteArray("[General]\na=1\nb=2\n");
        // A backslash at the end of a line continues the value, so "two" has to go with b's first
        // line. The second b goes too, or a reader could take "again" over the new value.
        QTest::newRow("a line going on, and a twin") << QByteArray("[General]\nb=one\\\ntwo\nc=3\nb=again\n") << "b"
                                                     << QVariant("new") << QByteArray("[General]\nb=new\nc=3\n");
        QTest::newRow("empty file") << QByteArray() << "a" << QVariant("x") << QByteArray("[General]\na=x\n");
    }
    void aChangeKeepsTheRestOfTheFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, after);
        TestSupport::TempHome home;
        const QString path = Settings::shared().path();
        TestSupport::writeFile(path, "[General]\n");
        // The store reads a file with no keys here, and the row's bytes replace it afterwards. The
        // expected result comes out only if the change is applied to what is on disk then, not to
        // what was read.
        Settings::shared().useFile(path);
        // Written by another program once the app has read the file.
        TestSupport::writeFile(path, before);
        if (value.isValid())
            Settings::shared().setValue(key, value);
        else {
            // The store has not seen the key yet, so it is set first to give remove() something to
            // remove. That write must be finished before the row's bytes are put back, or it could
            // land on top of them.
            Settings::shared().setValue(key, "set here");
            written(path);
            TestSupport::writeFile(path, before);
            Settings::shared().remove(key);
        }
        QCOMPARE(written(path), after);
    }

    // Nothing is made beside the file as a change is written: no scratch
    // folder, no copy; the file's own atomic write alone.
    void aChangeMakesNothingElse()
    {
        TestSupport::TempHome home;
        QTemporaryDir scratch;
        const QByteArray oldTemp = qgetenv("TMPDIR");
        // Points temporary files at an empty folder of the test's own, where anything made shows
        // up in the listing.
        qputenv("TMPDIR", scratch.path().toUtf8());
        const QString path = Settings::shared().path();
        const QDir folder = QFileInfo(path).dir();
        const auto entries = [](const QDir &dir) { return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
        QStringList besideAWrite;
        // The folders are listed just before the real write, so the atomic write's own temporary
        // file isn't counted.
        BackgroundWriter::shared().setDisk([&](const QString &file, const QByteArray &bytes, QString *error) {
            besideAWrite << entries(QDir(scratch.path())) << entries(folder);
            return TextUtils::writeAtomically(file, bytes, error);
        });
        for (int i = 0; i < 3; ++i)
            Settings::shared().setValue("dailyIdeasMinute", 1000 + i);
        written(path);
        // The hook holds references to this function's locals, so it is taken out after the last
        // write and before any QCOMPARE, which returns from the function when it fails.
        BackgroundWriter::shared().setDisk({});
        qputenv("TMPDIR", oldTemp);
        // From the second write on the settings file itself is in the listing, and it is the one
        // entry allowed.
        besideAWrite.removeAll(QFileInfo(path).fileName());
        QCOMPARE(besideAWrite, QStringList());
        QCOMPARE(entries(folder), QStringList{QFileInfo(path).fileName()});
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("dailyIdeasMinute").toInt(), 1002);
    }
};

QTEST_MAIN(SettingsTest)
#include "test_settings.moc"
