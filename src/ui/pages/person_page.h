#pragma once
#include "library/capture_record.h"
#include "library/prep_event.h"
#include "memory/memory_items.h"
#include "memory/memory_store.h"
#include "ui/kit/keyed_rows_model.h"
#include "ui/pages/page_lists.h"

#include <QHash>
#include <QObject>
#include <QVariantList>

#include <optional>

// A person's page (PersonPage.qml): facts, company, next meeting, the open
// loops both ways, every capture with the person grouped by day, and the
// "With notes" filter. The person is looked up at once; their captures and
// open loops go through the whole library and promise list, so they are
// gathered on a worker after each change and come in with a later `changed`
// (`loaded`). The filter is the page's one piece of state.
class PersonPageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString slug READ slug WRITE setSlug NOTIFY changed)
    Q_PROPERTY(bool withNotes READ withNotes WRITE setWithNotes NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePath NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString companyName READ companyName NOTIFY changed)
    Q_PROPERTY(QString companyDomain READ companyDomain NOTIFY changed)
    Q_PROPERTY(QString roleText READ roleText NOTIFY changed)
    Q_PROPERTY(QString meetingsLine READ meetingsLine NOTIFY changed)
    Q_PROPERTY(QString scope READ scope NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    // The page below the ask box, a row each, kept by key: {kind: "section",
    // title}, {kind: "about", text}, {kind: "empty", text, first}, {kind:
    // "loop", loop}, {kind: "filter"} and {kind: "capture", capture}.
    Q_PROPERTY(KeyedRowsModel *rows READ rowsModel CONSTANT)
public:
    explicit PersonPageModel(QObject *parent = nullptr);

    QString slug() const { return slug_; }
    void setSlug(const QString &slug);
    bool withNotes() const { return withNotes_; }
    void setWithNotes(bool on);

    std::optional<MemoryEntity> entity() const;
    bool found() const { return entity().has_value(); }
    // The captures and open loops of the person as they are now are in.
    bool loaded() const { return lists_.loaded(); }
    QString name() const;
    QString filePath() const;
    QString firstName() const;
    // The first address, or empty.
    QString email() const;
    // The derived company's name and domain, or empty.
    QString companyName() const;
    QString companyDomain() const;
    // After the company link: " · " and the role; without a company, the
    // page's subtitle alone; else empty.
    QString roleText() const;
    QString meetingsLine() const;
    QString scope() const;
    QVariantList chips() const;
    QStringList about() const;
    // The promises between the user and the person that are not done: the
    // user's own first, then by urgency and due date (stable).
    QList<PromiseItem> openLoops() const;
    QString loopsEmpty() const;
    QList<CaptureRecord> records() const;
    // The loops, the filter and the shown captures by day (with notes only,
    // when so filtered), a row each, made on a worker.
    KeyedRowsModel *rowsModel() { return &rows_; }

    // The first upcoming event, not started yet, that the person attends.
    static std::optional<PrepEvent> nextMeeting(const MemoryEntity &person, const QList<PrepEvent> &upcoming,
                                                const QDateTime &now);
    static QString meetingsLine(const MemoryEntity &person, const QList<CaptureRecord> &records,
                                const std::optional<PrepEvent> &next, const QDateTime &now);

    // The short display form of a "yyyy-MM-dd" day ("Mar 4"); other texts unchanged.
    static QString dayText(const QString &day);

signals:
    void changed();

private:
    // What the rows are made of: a page's, with the person and the filter.
    struct Shown : PageShown
    {
        std::optional<MemoryEntity> person;
        bool withNotes = false;
    };
    Shown shown() const;
    static QList<KeyedRowsModel::Row> rowsOf(const Shown &shown);
    static QString loopsEmpty(const Shown &shown);
    static QList<CaptureRecord> shownRecords(const Shown &shown);
    // What the person's timeline says of each capture it links, the first
    // line of each, by the capture's id.
    static QHash<QString, QString> timelineTexts(const Shown &shown);
    // The second line of a capture's row, with the texts of timelineTexts().
    static QString subtitle(const Shown &shown, const QHash<QString, QString> &noted, const CaptureRecord &record);
    static QString meetingsEmpty(const Shown &shown, const QList<CaptureRecord> &records);
    static QStringList about(const Shown &shown);
    // Its due phrases are read into `memo`.
    static QList<PromiseItem> sortedLoops(const PromiseList &all, const QString &slug, const QDateTime &now,
                                          MemoryStore::DueMemo &memo);
    void invalidate();
    void updateRows();

    QString slug_;
    bool withNotes_ = false;
    // Looked up after each change rather than for every property read.
    std::optional<MemoryEntity> person_;
    PageLists lists_;
    KeyedRowsModel rows_;
};
