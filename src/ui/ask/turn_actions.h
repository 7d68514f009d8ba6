#pragma once
#include "ui/core/ask_types.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class ChatTurnsModel;

// The "Do it" menu of one answer (DoItMenu.qml): its rows, what each row does
// and the sheet it opens. Results and refusals show in the turn's footer
// through ChatTurnsModel::show.
class TurnActionsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ChatTurnsModel *turns READ turns WRITE setTurns NOTIFY changed)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantList others READ others NOTIFY changed)
    Q_PROPERTY(QString sheetKind READ sheetKind NOTIFY sheetChanged)
    Q_PROPERTY(QObject *sheet READ sheet NOTIFY sheetChanged)
public:
    explicit TurnActionsModel(QObject *parent = nullptr);

    ChatTurnsModel *turns() const { return turns_; }
    void setTurns(ChatTurnsModel *turns);
    int index() const { return index_; }
    void setIndex(int index);

    // The menu's own rows: "reminders", "mail", "calendar" (when the answer
    // holds an event), a "divider" (when any work app is usable) and the
    // featured work apps as "connector" rows; each {kind, title, iconSource,
    // symbol, enabled, id}.
    QVariantList rows() const;
    // The work apps of the "More apps" submenu; empty: no submenu.
    QVariantList others() const;
    QString sheetKind() const { return sheetKind_; }
    QObject *sheet() const { return sheet_; }

    // The mail draft's recipients: the known address of every person among
    // the sources, in order, repeats kept.
    static QStringList recipients(const QList<AskSource> &sources);

    // "reminders", "mail", "calendar" or "connector-<id>".
    Q_INVOKABLE void perform(const QString &target);
    Q_INVOKABLE void closeSheet();

signals:
    void changed();
    void sheetChanged();

private:
    std::optional<AskAnswer> answer() const;
    QDateTime madeOn() const;
    void show(const QString &text);
    void openSheet(const QString &kind, QObject *sheet);

    QPointer<ChatTurnsModel> turns_;
    int index_ = -1;
    QString sheetKind_;
    QPointer<QObject> sheet_;
};
