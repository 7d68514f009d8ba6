#pragma once
#include "ui/kit/pieced_list_model.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>

// An answer of the agent (markdown) as the rows the Ask views draw: headings,
// to-dos, bullets, numbered items and paragraphs. Blank lines and rules never
// show, and indentation is dropped.
namespace AnswerText {

struct Row
{
    enum class Kind { heading, todo, bullet, numbered, paragraph };
    Kind kind = Kind::paragraph;
    QString text;    // inline markdown of the row's text
    QString marker;  // a numbered item's "<digits>."
    bool checked = false;
    QString due;     // a to-do's formatted due date, empty when it has none
    bool operator==(const Row &) const = default;
};

// The shown lines: split at line feeds, trimmed of spaces and tabs, empty
// lines and "---"/"***" dropped.
QStringList lines(const QString &markdown);
// One line to its row; to-do lines are read as action items made on `today`.
Row row(const QString &line, const QDateTime &today);
QList<Row> rows(const QString &markdown, const QDateTime &today);
// The line under an answer cut for showing (LongReply::frameHead).
QString cutNote(qsizetype shown, qsizetype whole);

} // namespace AnswerText

// The rows of one answer for QML (AnswerText.qml): kind ("heading", "todo",
// "bullet", "numbered", "paragraph"), rich (the text as escaped rich text with
// only http, https and mailto links), marker, checked and due. A long answer
// reaches the view in pieces.
class AnswerTextModel : public PiecedListModel
{
    Q_OBJECT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
public:
    enum Role { KindRole = Qt::UserRole + 1, RichRole, MarkerRole, CheckedRole, DueRole };
    using PiecedListModel::PiecedListModel;

    QString markdown() const { return markdown_; }
    void setMarkdown(const QString &markdown);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void markdownChanged();

private:
    QString markdown_;
    QList<AnswerText::Row> rows_;
};
