#pragma once
#include "library/capture_list.h"
#include "library/capture_record.h"
#include "memory/memory_items.h"
#include "memory/promise_list.h"
#include "ui/kit/keyed_rows_model.h"
#include "ui/pages/page_lists.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QVariantList>

#include <optional>

// The two queries behind a project: the captures its timeline links, and the
// people (with a page) who attended them.
namespace ProjectSpace {
// Captures of `all` linked from the project's timeline, each once, newest
// first (stable: equal starts keep the timeline's order); links to captures
// the library does not hold are dropped.
QList<CaptureRecord> captures(const MemoryEntity &project, const CaptureList &all);
// The open promises whose source is one of the records, in file order.
QList<PromiseItem> openLoops(const QList<CaptureRecord> &records, const PromiseList &promises);
// The pages of `everyone` whose names match the captures' attendee names
// ignoring case (the first page of a name), in order of first appearance.
// It walks every person: the page takes it on a worker.
QList<MemoryEntity> people(const QList<CaptureRecord> &records, const QList<MemoryEntity> &everyone);
} // namespace ProjectSpace

// A project's page (ProjectPage.qml): its dot and name (an editable field
// while it is being named), meta lines, people, About, open loops, captures by
// day and notes. The project is looked up when read; its captures and open
// loops go through the whole library and promise list, so they are gathered
// on a worker after each change and come in with a later `changed`.
class ProjectPageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString slug READ slug WRITE setSlug NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePath NOTIFY changed)
    Q_PROPERTY(int dotIndex READ dotIndex NOTIFY changed)
    Q_PROPERTY(QString dotInitial READ dotInitial NOTIFY changed)
    Q_PROPERTY(QColor dotColor READ dotColor NOTIFY changed)
    Q_PROPERTY(bool naming READ naming NOTIFY changed)
    Q_PROPERTY(QVariantList metaLines READ metaLines NOTIFY changed)
    Q_PROPERTY(QVariantList people READ people NOTIFY changed)
    // The page below the people, a row each, kept by key: {kind: "section",
    // title}, {kind: "about", text}, {kind: "loop", loop}, {kind: "empty",
    // text}, {kind: "capture", capture} and {kind: "note", note}.
    Q_PROPERTY(KeyedRowsModel *rows READ rowsModel CONSTANT)
    Q_PROPERTY(QString scope READ scope NOTIFY changed)
public:
    explicit ProjectPageModel(QObject *parent = nullptr);

    QString slug() const { return slug_; }
    void setSlug(const QString &slug);
    std::optional<MemoryEntity> project() const;
    bool found() const { return project().has_value(); }
    QString name() const;
    QString filePath() const;
    // The project's place among the memory's projects (0 when missing): its dot's colour.
    // The project's place among the projects, found as they change.
    int dotIndex() const { return dotIndex_; }
    QString dotInitial() const;
    QColor dotColor() const;
    // The name is being typed (the sidebar just made this project).
    bool naming() const;
    // The captures and open loops of the project as it is now are in.
    bool loaded() const { return lists_.loaded(); }
    QList<CaptureRecord> records() const;
    // {symbol, text}.
    QVariantList metaLines() const;
    // At most six {slug, name}.
    QVariantList people() const;
    QStringList about() const;
    QList<PromiseItem> openLoops() const;
    static QString loopTitle(const PromiseItem &promise);
    // The "Notes" text when there is no capture; empty otherwise.
    QString emptyText() const;
    // {date, text}: the timeline entries that link no capture, last written first.
    QVariantList notes() const;
    QString scope() const;
    KeyedRowsModel *rowsModel() { return &rows_; }

    // Saves the typed name (blank or unchanged: nothing is written) and ends
    // the naming all the same; the name shows as typed until it is written.
    // The naming ends and `changed` comes after the current turn: a field
    // saving as it is taken down never changes what takes it down.
    Q_INVOKABLE void saveName(const QString &name);
    Q_INVOKABLE void tick(const QString &promiseID);

signals:
    void changed();

private:
    // What the rows are made of, taken on the main thread; the rows are
    // made (their hand-offs read) and compared on a worker.
    struct Shown
    {
        std::optional<MemoryEntity> project;
        QString name;
        PageListsData lists;
        bool loaded = false;
        QDate today;
        QString liveID;
        QString notesEngine;
        QSet<QString> running;  // the keys of the engine runs running now
    };
    Shown shown() const;
    static QList<KeyedRowsModel::Row> rowsOf(const Shown &shown);
    static QStringList about(const Shown &shown);
    // {id, title, source (empty or "from …"), tag (the due text), tone (a HomeKit tag tone)}.
    static QVariantList loopRows(const Shown &shown);
    static QString emptyText(const Shown &shown);
    static QVariantList notes(const Shown &shown);
    void invalidate();
    void updateRows();

    QString slug_;
    // The name last saved here while its page is being rewritten.
    std::optional<QString> typedName_;
    quint64 renames_ = 0;
    PageLists lists_;
    int dotIndex_ = 0;
    KeyedRowsModel rows_;
};
