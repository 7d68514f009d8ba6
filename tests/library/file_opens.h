#pragma once
// The calls in the sources that open a file, as test_file_opens finds them
// (kept apart from the test class: moc does not read these patterns).
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace FileOpens {

struct Kind
{
    QString name;
    QRegularExpression pattern;
};
struct Found
{
    QString where;
    QString kind;
    QString route;  // empty: neither routed nor marked
};

// The kinds of opening calls. A QFile, QSaveFile or QTemporaryFile
// counts where it is declared, when that object is opened below.
inline const QList<Kind> &kinds()
{
    static const QList<Kind> list = {
        {"QFile", QRegularExpression(R"(\bQFile\s*\*?\s*(\w+)\s*[({;]|\b(\w+)\s*=\s*new QFile\b)")},
        {"QSaveFile", QRegularExpression(R"(\bQSaveFile\s*\*?\s*(\w+)\s*[({;=])")},
        {"QTemporaryFile", QRegularExpression(R"(\bQTemporaryFile\b\s*(?:\w+\s*)?[({]|<QTemporaryFile>\s*\(|new QTemporaryFile\b)")},
        {"QFile::copy", QRegularExpression(R"(\bQFile::copy\s*\()")},
        {"QFile::rename (copies across file systems)", QRegularExpression(R"(\bQFile::rename\s*\(|(?:\.|->)rename\s*\()")},
        {"QFile::map", QRegularExpression(R"((?:\.|->)map\s*\()")},
        {"QSettings", QRegularExpression(R"(\bQSettings\b\s*(?:\w+\s*)?[({]|<QSettings>\s*\(|new QSettings\b)")},
        {"sf_open", QRegularExpression(R"(\bsf_open(?:_fd)?\s*\()")},
        {"FFmpeg", QRegularExpression(R"(\bavformat_open_input\s*\(|\bavio_open2?\s*\()")},
        {"QImageReader", QRegularExpression(R"(\bQImageReader\b\s*(?:\w+\s*)?\()")},
        {"QImage/QPixmap/QIcon from a path",
         QRegularExpression(R"(\bQ(?:Image|Pixmap|Icon)\b\s*(?:\w+\s*)?\(\s*[\w.>-]+(?:\(\))?\s*\)|\b\w+\.load\s*\(\s*\w*[Pp]ath)")},
        {"fopen", QRegularExpression(R"(\bf(?:re)?open\s*\()")},
        {"std streams", QRegularExpression(R"(\bstd::(?:i|o)?fstream\b)")},
        {"open(2)", QRegularExpression(R"((?:^|[^\w.>:])::open(?:at)?\s*\(|\bopen64\s*\()")},
        {"mmap", QRegularExpression(R"(\bmmap\s*\()")},
        {"libical file", QRegularExpression(R"(\bicalfileset_new\w*\s*\(|\bicalparser_parse\s*\(|\bicalparser_set_gen_data\s*\()")},
    };
    return list;
}

// A marker on the line, or on a comment line right above it.
inline QString markerOf(const QStringList &lines, qsizetype at)
{
    static const QRegularExpression marker(R"(//.*\b((?:reads|writes):\s*\S.{2,}))");
    auto match = marker.match(lines.at(at));
    if (!match.hasMatch() && at > 0 && lines.at(at - 1).trimmed().startsWith("//"))
        match = marker.match(lines.at(at - 1));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// The code of a line, without its comment and string literals.
inline QString codeOf(const QString &line)
{
    static const QRegularExpression strings(R"("(?:[^"\\]|\\.)*")");
    QString code = line;
    code.replace(strings, "\"\"");
    const qsizetype comment = code.indexOf("//");
    return comment < 0 ? code : code.left(comment);
}

// Whether the object named `name`, declared at `at`, is opened within
// the next lines of the same function.
inline bool openedBelow(const QStringList &lines, qsizetype at, const QString &name)
{
    const QRegularExpression open("\\b" + QRegularExpression::escape(name) + R"(\s*(?:\.|->)open\s*\()");
    for (qsizetype i = at; i < std::min(lines.size(), at + 40); ++i) {
        if (i > at && lines.at(i).startsWith('}'))
            break;
        if (open.match(codeOf(lines.at(i))).hasMatch())
            return true;
    }
    return false;
}


// A call of the bounded reader.
inline const QRegularExpression &readerCall()
{
    static const QRegularExpression call(R"(\bTextUtils::(readFile|readUtf8|openForReading|isRegularFile|moveFile)\s*\()");
    return call;
}

} // namespace FileOpens
