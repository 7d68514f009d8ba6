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
#include <QTemporaryDir>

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

// Puts one change into the settings file, on the writer's thread, through
// its disk: QSettings makes the new text on a copy of what the file holds
// now (keys another program set meanwhile stay). QSettings writes LF
// breaks: a file written with others (CR LF, CR, a mix) gets them back,
// line by line.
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
    QTemporaryDir scratch;
    // writes: a copy of the settings in a folder of its own, for QSettings to change
    const QString copy = scratch.filePath(QStringLiteral("settings.conf"));
    if (!scratch.isValid() || !TextUtils::writeAtomically(copy, before.value_or(QByteArray()), error))
        return false;
    {
        // reads: the copy just made
        QSettings file(copy, QSettings::IniFormat);
        if (value)
            file.setValue(key, *value);
        else
            file.remove(key);
        file.sync();
        if (file.status() != QSettings::NoError) {
            *error = QStringLiteral("its new text could not be made");
            return false;
        }
    }
    const auto made = TextUtils::readUtf8(copy, TextUtils::kMetadataReadCap);
    if (!made) {
        *error = QStringLiteral("its new text could not be made");
        return false;
    }
    const QString old = before ? QString::fromUtf8(*before) : QString();
    const QString text = old.contains(QLatin1Char('\r')) && !made->contains(QLatin1Char('\r'))
                             ? LineBreaks::carried(old, *made)
                             : *made;
    return disk(path, text.toUtf8(), error);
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
        [path, key](bool ok, const QString &error) {
            if (!ok)
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("settings"),
                              QStringLiteral("could not save %1 in %2: %3").arg(key, AppLog::name(path), error));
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
