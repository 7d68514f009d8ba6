#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// The changes of a view's settings that could not be written, for the view
// to say so: a change holds in this run at once, and its file is written
// after (Settings), so a view that shows the new value would otherwise show
// a failed write as done. The failure shows until a later change of the same
// setting reaches the file. Main thread only.
class SettingsSaves : public QObject
{
    Q_OBJECT
public:
    // `keys`: the settings the view changes.
    explicit SettingsSaves(QStringList keys, QObject *parent = nullptr);

    // "Couldn't save: <why>" for the last change that failed and still
    // stands; empty when none.
    QString failure() const;

signals:
    void failureChanged();

private:
    const QStringList keys_;
    QHash<QString, QString> failed_;  // key → why
    QString lastFailed_;
};
