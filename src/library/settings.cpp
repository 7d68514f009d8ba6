#include "library/settings.h"

#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/library_writes.h"
#include "library/line_breaks.h"
#include "library/text_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDataStream>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdio>
#include <QHash>

namespace {

const QHash<QString, QVariant> &defaults()
{
    static const QHash<QString, QVariant> table = {
        {QStringLiteral("aiProvider"), QStringLiteral("claude")},
        {QStringLiteral("microphoneDeviceUID"), QString()},
        {QStringLiteral("dictationHoldKey"), QStringLiteral("Control_R")},
        {QStringLiteral("dictationMiddleButton"), false},
        {QStringLiteral("offerCallCapture"), true},
        {QStringLiteral("autoRecordCalls"), false},
        {QStringLiteral("meetingPrepEnabled"), true},
        {QStringLiteral("dailyIdeasEnabled"), true},
        {QStringLiteral("dailyIdeasMinute"), 1020},
        {QStringLiteral("promiseRemindersEnabled"), true},
        {QStringLiteral("promiseRemindersMinute"), 540},
        {QStringLiteral("claudeSessionsEnabled"), false},
        {QStringLiteral("slideStyle"), QStringLiteral("tweet")},
        {QStringLiteral("slideGround"), QStringLiteral("black")},
        {QStringLiteral("slideName"), QString()},
        {QStringLiteral("slideHandle"), QString()},
        {QStringLiteral("slideVerified"), false},
        {QStringLiteral("systemAudioAllowed"), false},
        {QStringLiteral("onboarded"), false},
        {QStringLiteral("librarySidebarShown"), true},
    };
    return table;
}

QString usableFile(const QString &path, TextUtils::ReadFailure why)
{
    using TextUtils::ReadFailure;
    // QSettings reads its file whole, without a bound, and would wait for
    // good on a FIFO: what the bounded reader skipped (it logged why) is
    // moved aside, kept for the user, and the app starts with the defaults.
    if (why != ReadFailure::NotRegular && why != ReadFailure::TooLarge && why != ReadFailure::TooSlow)
        return path;
    const QString aside =
        path + QStringLiteral(".skipped-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // rename(2) itself: QFile::rename falls back to copying, which reads.
    if (!QFileInfo::exists(aside) && !QFileInfo(aside).isSymLink()
        && ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0) {
        AppLog::write(QStringLiteral("WARN"), QStringLiteral("settings"),
                      QStringLiteral("moved %1 aside to %2: starting with the default settings")
                          .arg(AppLog::name(path), AppLog::name(aside)));
        return path;
    }
    // Nothing named: the settings of this run stay in memory.
    AppLog::write(QStringLiteral("ERROR"), QStringLiteral("settings"),
                  QStringLiteral("cannot move %1 aside: the settings of this run are not saved").arg(AppLog::name(path)));
    return QString();
}

} // namespace

Settings &Settings::shared()
{
    static Settings *instance = new Settings();
    return *instance;
}

QString Settings::defaultPath()
{
    const QString explicitPath = qEnvironmentVariable("PELKO_SETTINGS");
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Pelko/settings.conf");
}

Settings::Settings()
{
    useFile(defaultPath());
}

void Settings::useFile(const QString &path)
{
    // What is queued for the file is in it before it is read.
    BackgroundWriter::shared().waitFor(path);
    QMutexLocker lock(&mutex_);
    changed_.clear();
    TextUtils::ReadFailure why = TextUtils::ReadFailure::None;
    TextUtils::readFile(path, TextUtils::kMetadataReadCap, &why);  // the bounded read tells what QSettings would meet
    store_ = std::make_unique<QSettings>(usableFile(path, why), QSettings::IniFormat); // reads: after usableFile
}

namespace {

// The settings file's text, as QSettings reads it (its INI format). A change
// rewrites the one line of its key and keeps every other byte: keys another
// program set meanwhile, comments, the order and each line's break.

// A value as QSettings writes it, before escaping.
QString valueText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + QLatin1Char(')');
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const QString text = value.toString();
        if (text.contains(QChar::Null))
            return QStringLiteral("@String(") + text + QLatin1Char(')');
        return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: {
        const QSize size = value.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(size.width()).arg(size.height());
    }
    case QMetaType::QPoint: {
        const QPoint point = value.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(point.x()).arg(point.y());
    }
    default: {
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream.setVersion(QDataStream::Qt_4_0);
            stream << value;
        }
        return QStringLiteral("@Variant(") + QString::fromLatin1(bytes) + QLatin1Char(')');
    }
    }
}

bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Escapes one text as QSettings' reader takes it back: control characters
// and the quote and backslash escaped, quoted when it holds a separator or
// starts or ends with a space. The bytes of a @ByteArray or @Variant stay
// bytes (above 0x7E escaped); other text is UTF-8.
void escapeInto(const QString &text, QByteArray &out)
{
    const bool bytes = text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("));
    const qsizetype start = out.size();
    bool quote = false;
    bool escapeNextIfDigit = false;  // "\x1" then "2" would read as "\x12"
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == ';' || c == ',' || c == '=')
            quote = true;
        if (escapeNextIfDigit && isHexDigit(c)) {
            out += "\\x" + QByteArray::number(uint(c), 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case '\0': out += "\\0"; escapeNextIfDigit = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && bytes)) {
                out += "\\x" + QByteArray::number(uint(c), 16);
                escapeNextIfDigit = true;
            } else if (bytes || c < 0x80) {
                out += char(c);
            } else if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += text.mid(i, 2).toUtf8();
                ++i;
            } else {
                out += QString(text.at(i)).toUtf8();
            }
        }
    }
    if (quote || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// The text after "key=" for a value.
QByteArray iniValue(const QVariant &value)
{
    QByteArray out;
    const int type = value.metaType().id();
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        if (items.isEmpty())
            return QByteArrayLiteral("@Invalid()");
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0)
                out += ", ";
            escapeInto(valueText(items.at(i)), out);
        }
        return out;
    }
    escapeInto(valueText(value), out);
    return out;
}

// A key as it stands left of "=": letters, digits, "_", "-" and "." as they
// are, "/" as "\", any other character %-escaped.
QByteArray iniKey(const QString &key)
{
    QByteArray out;
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/')
            out += '\\';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.')
            out += char(c);
        else if (c <= 0xFF)
            out += '%' + QByteArray::number(uint(c), 16).toUpper().rightJustified(2, '0');
        else
            out += "%U" + QByteArray::number(uint(c), 16).toUpper().rightJustified(4, '0');
    }
    return out;
}

// One line of the file: its text and the break it ends with.
struct Line
{
    QByteArray text;
    QByteArray end;
};

QList<Line> splitLines(const QByteArray &bytes)
{
    QList<Line> lines;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype stop = at;
        while (stop < bytes.size() && bytes.at(stop) != '\n' && bytes.at(stop) != '\r')
            ++stop;
        Line line{bytes.mid(at, stop - at), {}};
        if (stop < bytes.size())
            line.end = bytes.mid(stop, bytes.at(stop) == '\r' && stop + 1 < bytes.size() && bytes.at(stop + 1) == '\n' ? 2 : 1);
        at = stop + line.end.size();
        lines.append(line);
    }
    return lines;
}

// The file's text with `key` set to `value` (none: removed) in its top level
// (before any section, or in "[General]").
QByteArray changedText(const QByteArray &before, const QString &key, const std::optional<QVariant> &value)
{
    QList<Line> lines = splitLines(before);
    const QByteArray usualEnd = LineBreaks::usual(QString::fromLatin1(before)).toLatin1();
    const QByteArray name = iniKey(key);
    const QByteArray wanted = value ? name + '=' + iniValue(*value) : QByteArray();

    bool topLevel = true;
    qsizetype lastTopLevel = -1;  // the last key line of the top level, or its header
    bool written = false;
    for (qsizetype i = 0; i < lines.size();) {
        const QByteArray trimmed = lines.at(i).text.trimmed();
        if (trimmed.startsWith('[')) {
            const qsizetype close = trimmed.indexOf(']');
            const QByteArray section = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
            topLevel = section.compare("General", Qt::CaseInsensitive) == 0;
            if (topLevel)
                lastTopLevel = i;
            ++i;
            continue;
        }
        if (!topLevel || trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#')) {
            ++i;
            continue;
        }
        // A line ending in an odd run of backslashes goes on on the next.
        qsizetype last = i;
        while (last + 1 < lines.size()) {
            const QByteArray &text = lines.at(last).text;
            qsizetype slashes = 0;
            while (slashes < text.size() && text.at(text.size() - 1 - slashes) == '\\')
                ++slashes;
            if (slashes % 2 == 0)
                break;
            ++last;
        }
        const qsizetype equals = trimmed.indexOf('=');
        if ((equals < 0 ? trimmed : trimmed.left(equals).trimmed()) != name) {
            lastTopLevel = last;
            i = last + 1;
            continue;
        }
        if (value && !written) {
            // The key's line, written anew with the break its last line had.
            lines[i].text = wanted;
            lines[i].end = lines.at(last).end;
            lines.remove(i + 1, last - i);
            written = true;
            lastTopLevel = i;
            ++i;
        } else {
            lines.remove(i, last - i + 1);
        }
    }
    if (value && !written) {
        if (lastTopLevel >= 0) {
            if (lines.at(lastTopLevel).end.isEmpty())
                lines[lastTopLevel].end = usualEnd;
            lines.insert(lastTopLevel + 1, Line{wanted, usualEnd});
        } else {
            // No top level yet: it comes first, as QSettings puts it.
            QList<Line> head{Line{QByteArrayLiteral("[General]"), usualEnd}, Line{wanted, usualEnd}};
            if (!lines.isEmpty())
                head.append(Line{{}, usualEnd});
            lines = head + lines;
        }
    }
    QByteArray out;
    for (const Line &line : std::as_const(lines))
        out += line.text + line.end;
    return out;
}

// Puts one change into the settings file, on the writer's thread, through
// its disk (the library's atomic write), made on what the file holds now.
bool writeChange(const QString &path, const QString &key, const std::optional<QVariant> &value,
                 const BackgroundWriter::Disk &disk, QString *error)
{
    TextUtils::ReadFailure why = TextUtils::ReadFailure::None;
    const auto before = TextUtils::readFile(path, TextUtils::kMetadataReadCap, &why);
    if (!before && why != TextUtils::ReadFailure::Missing) {
        *error = QStringLiteral("it cannot be read");
        return false;
    }
    if (!LibraryWrites::makeFolder(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("its folder cannot be made");
        return false;
    }
    return disk(path, changedText(before.value_or(QByteArray()), key, value), error);
}

} // namespace

void Settings::queueWrite(const QString &key, const std::optional<QVariant> &value)
{
    const QString path = store_->fileName();
    if (path.isEmpty())
        return;  // this run's settings stay in memory
    BackgroundWriter::shared().update(
        path,
        [path, key, value](const BackgroundWriter::Disk &disk, QString *error) {
            return writeChange(path, key, value, disk, error);
        },
        this,
        [this, path, key](bool ok, const QString &error) {
            if (!ok)
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("settings"),
                              QStringLiteral("could not save %1 in %2: %3").arg(key, AppLog::name(path), error));
            emit written(key, ok ? QString() : (error.isEmpty() ? QStringLiteral("unknown error") : error));
        });
}

QString Settings::path() const
{
    QMutexLocker lock(&mutex_);
    return store_->fileName();
}

QVariant Settings::defaultValue(const QString &key)
{
    return defaults().value(key);
}

std::optional<QVariant> Settings::stored(const QString &key) const
{
    if (const auto made = changed_.constFind(key); made != changed_.cend())
        return *made;
    if (store_->contains(key))
        return store_->value(key);
    return std::nullopt;
}

QVariant Settings::value(const QString &key) const
{
    QMutexLocker lock(&mutex_);
    return stored(key).value_or(defaultValue(key));
}

bool Settings::contains(const QString &key) const
{
    QMutexLocker lock(&mutex_);
    return stored(key).has_value();
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    {
        QMutexLocker lock(&mutex_);
        if (stored(key) == value)
            return;
        changed_.insert(key, value);
        queueWrite(key, value);
    }
    emit changed(key);
}

void Settings::remove(const QString &key)
{
    {
        QMutexLocker lock(&mutex_);
        if (!stored(key))
            return;
        changed_.insert(key, std::nullopt);
        queueWrite(key, std::nullopt);
    }
    emit changed(key);
}

QString Settings::string(const QString &key) const
{
    return value(key).toString();
}

bool Settings::flag(const QString &key) const
{
    const QVariant v = value(key);
    // INI files hand booleans back as the text "true"/"false".
    if (v.typeId() == QMetaType::QString)
        return v.toString() == QStringLiteral("true") || v.toString() == QStringLiteral("1");
    return v.toBool();
}

bool Settings::flagOrDefault(const QString &key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        if (v.toLongLong() == 0 || v.toLongLong() == 1)
            return v.toBool();
        break;
    case QMetaType::QString: {
        // INI files hand flags back as text.
        const QString text = v.toString();
        if (text == QStringLiteral("true") || text == QStringLiteral("1"))
            return true;
        if (text == QStringLiteral("false") || text == QStringLiteral("0"))
            return false;
        break;
    }
    default:
        break;
    }
    return defaultValue(key).toBool();
}

int Settings::integer(const QString &key) const
{
    return value(key).toInt();
}

int Settings::integerOrDefault(const QString &key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toInt();
    case QMetaType::QString: {
        // INI files hand numbers back as text.
        bool ok = false;
        const int number = v.toString().trimmed().toInt(&ok);
        if (ok)
            return number;
        break;
    }
    default:
        break;
    }
    return defaultValue(key).toInt();
}

std::optional<QDateTime> Settings::date(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    QDateTime d = v.toDateTime();
    if (!d.isValid())
        d = QDateTime::fromString(v.toString(), Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d;
}
