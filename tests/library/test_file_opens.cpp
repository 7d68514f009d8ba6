/*
 * Scans the source tree line by line for calls that open a file and fails when one has no route,
 * then tests the patterns on sample lines. Matching runs on what FileOpens::codeOf leaves of a
 * line, while the route is looked up in the raw lines, because it is written in a comment. Hits
 * are collected first, then sorted, printed and counted. The check for unrouted calls comes last,
 * after checks that the patterns still match something, since an empty list alone would also pass
 * with broken patterns.
 */
#include "file_opens.h"
#include "source_files.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QtTest>

// Every call in src/ that opens a file, found by reading the sources. A read
// of a file the app did not write goes through the bounded reader
// (TextUtils::readFile, readUtf8, openForReading, isRegularFile, moveFile);
// any other opening call says beside it, in a "reads:" or "writes:" comment
// on its line or the line above, why it may open the file itself. The list,
// with each call's route, is printed.
class FileOpensTest : public QObject
{
    Q_OBJECT

    using Found = FileOpens::Found;
    using Kind = FileOpens::Kind;

private slots:
    void everyOpeningCallIsRoutedOrSaysWhy()
    {
        const QString root = SourceFiles::srcRoot();
        // Probes a known file so that a wrong root is reported here, not as a low count further
        // down.
        QVERIFY(QFileInfo(root + "/library/text_utils.cpp").isFile());

        QList<Found> found;
        QMap<QString, int> readerCalls;
        for (const SourceFiles::File &file : SourceFiles::files(root, {".cpp", ".h"})) {
            const QStringList lines = file.text.split('\n');
            const QString &relative = file.name;
            bool inBlockComment = false;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString trimmed = lines.at(i).trimmed();
                // Block comments are skipped by whole lines: the line with the closing mark is
                // dropped too, and matching resumes on the next.
                if (inBlockComment) {
                    inBlockComment = !trimmed.contains("*/");
                    continue;
                }
                if (trimmed.startsWith("/*")) {
                    inBlockComment = !trimmed.contains("*/");
                    continue;
                }
                if (trimmed.startsWith("//") || trimmed.startsWith('#'))
                    continue;
                const QString code = FileOpens::codeOf(lines.at(i));
                // Counts each call, not each line: two reader calls on one line add 2. The
                // captured function name is the key.
                for (auto match = FileOpens::readerCall().globalMatch(code); match.hasNext();)
                    ++readerCalls[match.next().captured(1)];
                // A line gives at most one entry per kind, but may give entries for several kinds.
                for (const Kind &kind : FileOpens::kinds()) {
                    const auto match = kind.pattern.match(code);
                    if (!match.hasMatch())
                        continue;
                    // A file object that is never opened (a rename, a
                    // removal, a size) opens nothing.
                    if ((kind.name == "QFile" || kind.name == "QSaveFile")
                        && !FileOpens::openedBelow(lines, i, match.captured(1) + match.captured(2)))
                        continue;
                    // The index starts at 0, hence i + 1. An empty marker is what later counts as
                    // unrouted.
                    found.append({relative + ':' + QString::number(i + 1), kind.name, FileOpens::markerOf(lines, i)});
                }
            }
        }

        QStringList unrouted;
        QMap<QString, int> perKind;
        // Orders by text, so within one file ":10" comes before ":9".
        std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.where < b.where; });
        for (const Found &call : found) {
            ++perKind[call.kind];
            qInfo().noquote() << call.where << '|' << call.kind << '|' << (call.route.isEmpty() ? "UNROUTED" : call.route);
            if (call.route.isEmpty())
                unrouted << call.where + " (" + call.kind + ')';
        }
        for (auto kind = perKind.cbegin(); kind != perKind.cend(); ++kind)
            qInfo().noquote() << "opening calls of kind" << kind.key() << ':' << kind.value();
        int routed = 0;
        for (auto call = readerCalls.cbegin(); call != readerCalls.cend(); ++call) {
            qInfo().noquote() << "calls of the bounded reader TextUtils::" + call.key() << ':' << call.value();
            routed += call.value();
        }
        // The patterns still find what they look for.
        QVERIFY2(routed > 50, qPrintable(QString::number(routed)));
        // value() gives 0 for a kind that was never found, and the failure then names it. If src/
        // drops its last call of a listed kind, this list must change too.
        for (const char *kind : {"QSettings", "sf_open", "FFmpeg", "open(2)", "QImageReader", "QSaveFile"})
            QVERIFY2(perKind.value(kind) > 0, kind);
        // A failed QVERIFY2 returns from the test, so the full list is printed before this point.
        QVERIFY2(unrouted.isEmpty(), qPrintable("opening calls that neither go through the bounded reader nor say "
                                                "why they open the file themselves:\n"
                                                + unrouted.join('\n')));
    }

    // The patterns themselves, on lines as they are written.
    void patternsFindTheCallsOfEachKind_data()
    {
        // Column names must match the QFETCH names, and each kind must equal a Kind::name exactly.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("kind");
        QTest::newRow("QSettings") << "    store_ = std::make_unique<QSettings>(path, QSettings::IniFormat);" << "QSettings";
        QTest::newRow("QSettings local") << "    QSettings s(path, QSettings::IniFormat);" << "QSettings";
        QTest::newRow("map") << "    if (uchar *mapped = file.map(0, file.size())) {" << "QFile::map";
        QTest::newRow("sf_open") << "    SNDFILE *f = sf_open(name, SFM_READ, &info);" << "sf_open";
        QTest::newRow("FFmpeg") << "    if (avformat_open_input(&fmt, n, nullptr, nullptr) < 0)" << "FFmpeg";
        QTest::newRow("image reader") << "    QImageReader reader(path);" << "QImageReader";
        QTest::newRow("icon") << "    return QIcon(entry.icon);" << "QImage/QPixmap/QIcon from a path";
        QTest::newRow("image") << "    const QImage photo(photoPath());" << "QImage/QPixmap/QIcon from a path";
        QTest::newRow("fopen") << "    FILE *f = fopen(name, \"r\");" << "fopen";
        QTest::newRow("stream") << "    std::ifstream in(name);" << "std streams";
        QTest::newRow("open") << "    const int fd = ::open(name, O_RDONLY);" << "open(2)";
        QTest::newRow("copy") << "    if (QFile::copy(from, to))" << "QFile::copy";
        QTest::newRow("rename") << "    if (!source.rename(destination)) {" << "QFile::rename (copies across file systems)";
        QTest::newRow("libical") << "    icalfileset *set = icalfileset_new(name);" << "libical file";
    }
    void patternsFindTheCallsOfEachKind()
    {
        QFETCH(QString, line);
        QFETCH(QString, kind);
        QStringList matched;
        for (const Kind &k : FileOpens::kinds())
            if (k.pattern.match(FileOpens::codeOf(line)).hasMatch())
                matched << k.name;
        // Compares the whole list, so a second matching kind fails as well: the "copy" row must
        // give "QFile::copy" alone.
        QCOMPARE(matched, QStringList{kind});
        // Not within a comment or a text.
        for (const Kind &k : FileOpens::kinds()) {
            QVERIFY(!k.pattern.match(FileOpens::codeOf("// " + line)).hasMatch());
            // Inner quotes are removed so they can't end the literal early: the fopen row's "r"
            // becomes a bare r inside the log text.
            QVERIFY(!k.pattern.match(FileOpens::codeOf("    log(\"" + QString(line).remove('"') + "\");")).hasMatch());
        }
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(FileOpensTest)
#include "test_file_opens.moc"
