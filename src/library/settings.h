#pragma once
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The user's preferences ("user defaults"): one QSettings file holding the keys
// of the app, each with its default. Owned by the main thread; reads and writes
// are serialised by a lock so agent runs may read the agent choice and record
// an executable path from their worker threads (changed() is then emitted on
// that thread and reaches main-thread receivers queued). A change holds at
// once; the file takes it on the library's background writer, each change
// after the one before (tests wait with BackgroundWriter::waitFor(path())),
// and a change that cannot be written is logged and announced (written()).
class Settings : public QObject
{
    Q_OBJECT
public:
    static Settings &shared();

    // $XDG_CONFIG_HOME/Pelko/settings.conf unless PELKO_SETTINGS names a file.
    static QString defaultPath();

    // Points the store at another file (tests) and forgets cached values.
    void useFile(const QString &path);
    QString path() const;

    QVariant value(const QString &key) const;  // stored value, else the default
    bool contains(const QString &key) const;   // stored explicitly
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    QString string(const QString &key) const;
    bool flag(const QString &key) const;
    // The stored flag, or the key's default when nothing is stored or the
    // stored value is no flag (a text, a number other than 0 and 1).
    bool flagOrDefault(const QString &key) const;
    int integer(const QString &key) const;
    // The stored whole number, or the key's default when nothing is stored or
    // the stored value is not a whole number (a flag, a text, a fraction).
    int integerOrDefault(const QString &key) const;
    std::optional<QDateTime> date(const QString &key) const;

    // The built-in default of a key (invalid when the key has none).
    static QVariant defaultValue(const QString &key);

signals:
    void changed(const QString &key);
    // A change reached the file (`error` empty) or could not be written
    // (`error` says why; the change still holds in this run). On the main
    // thread, once its write has ended.
    void written(const QString &key, const QString &error);

private:
    Settings();
    // Under the lock: what the key holds in this run, none when nothing is stored.
    std::optional<QVariant> stored(const QString &key) const;
    // Under the lock: queues the change (none: a removal) for the file.
    void queueWrite(const QString &key, const std::optional<QVariant> &value);
    mutable QMutex mutex_;
    std::unique_ptr<QSettings> store_;  // what the file held when it was opened; only read
    QHash<QString, std::optional<QVariant>> changed_;  // set (or removed) since
};
