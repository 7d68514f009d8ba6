/*
 * Pins down how capture metadata, transcript segments, slugs and dates are written and read back,
 * and checks that look-up by id agrees with a plain walk of the list. Qt Test runs each private
 * slot as a test, and a slot whose name ends in _data fills the table for the slot of the same
 * name without that ending. The JSON tests compare exact bytes, so a change of spacing, key order
 * or escaping fails them even when the JSON means the same. The tests share no fixture state and
 * can run in any order.
 */
#include "library/capture_index.h"
#include "library/capture_record.h"
#include "library/pelko_json.h"
#include "library/text_utils.h"

#include <QtTest>

class CaptureRecordsTest : public QObject
{
    Q_OBJECT
private slots:
    void slugs_data()
    {
        // Column names and types are matched at run time by the QFETCH calls in slugs(), so rename
        // or retype both together.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("slug");
        // A run of characters that are neither letters nor digits becomes one dash: ": " and " / "
        // each give a single "-", and the closing "!" leaves none.
        QTest::newRow("punctuation") << "Weekly Sync: Q3 / Plans!" << "weekly-sync-q3-plans";
        QTest::newRow("dashes and blanks") << "  --Hello__World--  " << "hello-world";
        QTest::newRow("accents") << QString::fromUtf8("Café Über") << QString::fromUtf8("café-über");
        QTest::newRow("cyrillic") << QString::fromUtf8("Встреча №5") << QString::fromUtf8("встреча-5");
        QTest::newRow("cjk") << QString::fromUtf8("会议 记录") << QString::fromUtf8("会议-记录");
        // The combining accent stays a separate code point: the slug is neither composed to "é"
        // nor split at the mark.
        QTest::newRow("combining mark") << QString::fromUtf8("Cafe\u0301") << QString::fromUtf8("cafe\u0301");
        QTest::newRow("only symbols") << "!!!" << "";
        QTest::newRow("empty") << "" << "";
        // Cut to 200 bytes of UTF-8 between code points, no "-" left at the end.
        QTest::newRow("long ascii") << QString("a").repeated(199) + " bc" << QString("a").repeated(199);
        // Each letter takes 3 bytes, so 66 of them make 198 and a 67th would reach 201, past the
        // limit.
        QTest::newRow("three-byte letters") << QString::fromUtf8("会").repeated(100) << QString::fromUtf8("会").repeated(66);
        // These letters take 4 bytes each, so 50 fill the 200 bytes exactly. Each is also a
        // surrogate pair in a QString, so a cut counted in QChars could split one.
        QTest::newRow("four-byte letters") << QString::fromUtf8("𝐀").repeated(60)
                                           << QString::fromUtf8("𝐀").repeated(50);
    }
    void slugs()
    {
        QFETCH(QString, input);
        QFETCH(QString, slug);
        QCOMPARE(TextUtils::slugified(input), slug);
    }

    void metaJsonBytes()
    {
        CaptureMeta meta;
        meta.title = "Plan / Review";
        meta.kind = CaptureKind::meeting;
        // The 789 milliseconds are there to show truncation: the text below ends in 02Z, where
        // rounding would give 03Z.
        meta.startedAt = QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2, 789), Qt::UTC);
        meta.sources = {"mic", "system"};
        // Keys come out in alphabetical order, with a space on both sides of the colon and "/"
        // escaped as "\/". Optional fields that are unset are left out rather than written as
        // null.
        QCOMPARE(meta.encode(), QByteArray("{\n"
                                           "  \"kind\" : \"meeting\",\n"
                                           "  \"sources\" : [\n"
                                           "    \"mic\",\n"
                                           "    \"system\"\n"
                                           "  ],\n"
                                           "  \"startedAt\" : \"2025-03-04T09:15:02Z\",\n"
                                           "  \"title\" : \"Plan \\/ Review\"\n"
                                           "}"));

        meta.endedAt = QDateTime(QDate(2025, 3, 4), QTime(10, 0, 0), Qt::UTC);
        // An empty list is a value of its own, distinct from no list: it is written as brackets
        // around a blank line and must come back as a set but empty optional.
        meta.attendees = QStringList{};
        meta.memorizedAt = meta.endedAt;
        meta.callApp = "Zoom";
        const QByteArray bytes = meta.encode();
        QVERIFY(bytes.startsWith("{\n  \"attendees\" : [\n\n  ],\n  \"callApp\" : \"Zoom\",\n  \"endedAt\""));
        // Round trip: fractions of seconds were dropped on writing.
        const auto back = CaptureMeta::decode(bytes);
        QVERIFY(back);
        QCOMPARE(back->startedAt, QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2), Qt::UTC));
        QCOMPARE(back->attendees, std::optional<QStringList>(QStringList{}));
        QCOMPARE(back->callApp, std::optional<QString>("Zoom"));
        // eventID was never set, so its missing key must decode to an empty optional and not to an
        // empty string.
        QVERIFY(!back->eventID);
    }

    void metaDecodeFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The base text that most rows damage in one place, so that a rejection can be traced to
        // that one change. Each replaced piece occurs in it once; keep that so when editing, since
        // replace() changes every match.
        const QByteArray good = R"({"kind":"thought","sources":[],"startedAt":"2025-03-04T09:15:02Z","title":"T"})";
        QTest::newRow("no sources") << QByteArray(R"({"kind":"thought","startedAt":"2025-03-04T09:15:02Z","title":"T"})");
        // Kind names are matched with their case.
        QTest::newRow("unknown kind") << QByteArray(good).replace("thought", "Thought");
        QTest::newRow("fractional date") << QByteArray(good).replace("02Z", "02.5Z");
        QTest::newRow("wrong type") << QByteArray(good).replace("\"T\"", "5");
        // A missing optional key is accepted, as metaJsonBytes shows, but one that is present with
        // the wrong type fails the whole decode.
        QTest::newRow("optional of wrong type") << QByteArray(good).replace("{", R"({"eventID":3,)");
        // The first 30 bytes end just after "sources":[], so the object is never closed.
        QTest::newRow("truncated") << good.left(30);
        QTest::newRow("array") << QByteArray("[]");
    }
    void metaDecodeFailures()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!CaptureMeta::decode(json));
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc");  // empty: rejected
        QTest::newRow("zulu") << "2025-03-04T09:15:02Z" << "2025-03-04T09:15:02Z";
        // 10:15:02 at one hour ahead of UTC is 09:15:02Z; in the next row, 04:15:02 at five hours
        // behind gives the same instant.
        QTest::newRow("offset") << "2025-03-04T10:15:02+01:00" << "2025-03-04T09:15:02Z";
        QTest::newRow("offset no colon") << "2025-03-04T04:15:02-0500" << "2025-03-04T09:15:02Z";
        QTest::newRow("fraction") << "2025-03-04T09:15:02.5Z" << "";
        QTest::newRow("no zone") << "2025-03-04T09:15:02" << "";
        QTest::newRow("bad month") << "2025-13-04T09:15:02Z" << "";
        QTest::newRow("space") << "2025-03-04 09:15:02Z" << "";
        QTest::newRow("letters") << "2025-0a-04T09:15:02Z" << "";
        // Read back only what can be written again: four-digit years in UTC.
        QTest::newRow("last second") << "9999-12-31T23:59:59Z" << "9999-12-31T23:59:59Z";
        // Well formed, but in UTC it is 00:59:59 on 1 January 10000, so the range has to be
        // checked after the offset is applied. The next row does the same at the other end: 00:30
        // less one hour falls before year 1.
        QTest::newRow("offset past year 9999") << "9999-12-31T23:59:59-01:00" << "";
        QTest::newRow("offset before year 1") << "0001-01-01T00:30:00+01:00" << "";
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const auto d = PelkoJson::parseDate(text);
        // A rejected text becomes a null QString, which compares equal to the empty string in the
        // table.
        QCOMPARE(d ? PelkoJson::formatDate(*d) : QString(), utc);
    }

    void writtenDatesReadBack_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("written");
        // Dates outside the four-digit years are clamped when written, to the last second of 9999
        // or the first of year 1, so that parseDate accepts what formatDate produced.
        QTest::newRow("year 33713") << QDateTime(QDate(33713, 11, 29), QTime(11, 1, 45), Qt::UTC)
                                    << "9999-12-31T23:59:59Z";
        QTest::newRow("before year 1") << QDateTime(QDate(-5, 1, 1), QTime(0, 0), Qt::UTC) << "0001-01-01T00:00:00Z";
        QTest::newRow("ordinary") << QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2), Qt::UTC) << "2025-03-04T09:15:02Z";
    }
    void writtenDatesReadBack()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, written);
        QCOMPARE(PelkoJson::formatDate(date), written);
        QVERIFY(PelkoJson::parseDate(written));
    }

    void damagedSegmentStarts_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("ordinary") << QByteArray("12.5") << true;
        // A finite double that JSON can hold, so the refusal comes from a limit on the value and
        // not from a failed parse.
        QTest::newRow("1e12") << QByteArray("1e12") << false;
        QTest::newRow("1e300") << QByteArray("1e300") << false;
        QTest::newRow("-1e300") << QByteArray("-1e300") << false;
    }
    void damagedSegmentStarts()
    {
        QFETCH(QByteArray, start);
        QFETCH(bool, decodes);
        // The number is spliced in as raw text, so the decoder sees the very spelling of the row,
        // such as 1e300.
        const QByteArray json = R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","speaker":"Me","start":)" + start
                                + R"(,"text":"x"}])";
        // One bad start yields no list at all, rather than a list lacking that segment.
        QCOMPARE(TranscriptSegment::decodeList(json).has_value(), decodes);
    }

    void transcriptJsonBytes()
    {
        TranscriptSegment s;
        // Given in lower case with braces, while the JSON carries the id in upper case without
        // them.
        s.id = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
        s.speaker = Speaker::them;
        s.start = 12.5;
        s.text = "Hi";
        QCOMPARE(TranscriptSegment::encodeList({s}), QByteArray("[\n"
                                                                 "  {\n"
                                                                 "    \"id\" : \"0F8FAD5B-D9CB-469F-A165-70867728950E\",\n"
                                                                 "    \"speaker\" : \"Them\",\n"
                                                                 "    \"start\" : 12.5,\n"
                                                                 "    \"text\" : \"Hi\"\n"
                                                                 "  }\n"
                                                                 "]"));
        // A whole number is written without a decimal part: 10, not 10.0.
        s.start = 10;
        QVERIFY(TranscriptSegment::encodeList({s}).contains("\"start\" : 10,"));
        QCOMPARE(TranscriptSegment::encodeList({}), QByteArray("[\n\n]"));
        // Speaker names are matched with their case, like the kinds of a capture.
        QVERIFY(!TranscriptSegment::decodeList(TranscriptSegment::encodeList({s}).replace("Them", "them")));
        QCOMPARE(TranscriptSegment::decodeList(TranscriptSegment::encodeList({s}))->first(), s);
    }

    void recordIdentity()
    {
        CaptureRecord a{"/x/captures/2025-03-04-0915-meeting", {}};
        CaptureRecord b = a;
        b.meta.title = "Other";
        // Equality covers the metadata, whereas the id comes from the folder alone, so a retitled
        // capture is unequal but keeps its id.
        QVERIFY(a != b);
        QCOMPARE(a.id(), b.id());
        QCOMPARE(a.id(), QString("2025-03-04-0915-meeting"));
        // hasId agrees with comparing id() for every shape of folder.
        const QStringList folders{"/x/captures/2025-03-04-0915-meeting", "2025-03-04-0915-meeting", "/x/meeting",
                                  "/x/captures/", "/x/a-meeting", ""};
        // Chosen to trip a match on the end of the path: "meeting" ends "/x/a-meeting" without
        // being its last part, and "captures/2025-03-04-0915-meeting" ends the first folder but
        // spans two parts.
        const QStringList ids{"2025-03-04-0915-meeting", "meeting", "", "captures/2025-03-04-0915-meeting",
                              "x/meeting", "a-meeting"};
        for (const QString &folder : folders) {
            const CaptureRecord record{folder, {}};
            for (const QString &id : ids)
                QVERIFY2(record.hasId(id) == (record.id() == id), qPrintable(folder + " / " + id));
        }
    }
    // The look-up by id finds what a walk of the list finds (the first
    // capture of an id), after each kind of edit, ids seen twice and ids
    // that are no capture's included.
    void indexFindsWhatAWalkFinds()
    {
        const auto record = [](const QString &id, const QString &title = QString()) {
            CaptureRecord r{"/lib/captures/" + id, {}};
            r.meta.title = title;
            return r;
        };
        // The reference answer: a linear search that returns the first match, or -1 when there is
        // none.
        const auto walk = [](const CaptureList &list, const QString &id) -> qsizetype {
            for (qsizetype i = 0; i < list.size(); ++i)
                if (list.at(i).id() == id)
                    return i;
            return -1;
        };
        // "new" is absent at first and "gone" comes and goes, while "" and "captures/a" match no
        // capture at any step.
        const QStringList ids{"a", "b", "c", "d", "e", "twice", "gone", "", "captures/a", "new"};
        CaptureIndex index(CaptureList{record("a"), record("twice", "newer"), record("b"), record("twice", "older"),
                                       record("c"), record("gone"), record("d")});
        // Compares every id against the list as it stands at that moment, so call it after each
        // edit. The label names the step and id in a failure message.
        const auto same = [&](const char *step) {
            for (const QString &id : ids) {
                const QByteArray where = QByteArray(step) + ": " + id.toUtf8();
                const qsizetype expected = walk(index.list(), id);
                QVERIFY2(index.placeOf(id) == expected, where.constData());
                QVERIFY2(index.record(id) == (expected < 0 ? std::nullopt : std::optional(index.list().at(expected))),
                         where.constData());
            }
        };
        same("made");
        index.insert(0, record("e"));
        same("inserted first");
        // Position 3 falls between the two "twice" records, so the older one shifts and the newer
        // one does not.
        index.insert(3, record("new"));
        same("inserted between");
        index.removeAt(index.placeOf(u"gone"));
        same("removed");
        // placeOf gives the newer record at 2. With it gone, the id must lead to the older one,
        // now at 4, rather than to nothing.
        index.removeAt(index.placeOf(u"twice"));
        same("the first of two removed");
        QCOMPARE(index.record(u"twice")->meta.title, QString("older"));
        index.replace(index.placeOf(u"b"), record("b", "renamed"));
        same("replaced");
        // The id changes in place: "c" must no longer be found, and "gone", removed earlier, must
        // be found again at 5.
        index.replace(index.placeOf(u"c"), record("gone"));
        same("replaced by another id");
        // Seven at the start, two inserted and two removed; replacing leaves the count alone.
        QCOMPARE(index.list().size(), 7);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CaptureRecordsTest)
#include "test_capture_records.moc"
