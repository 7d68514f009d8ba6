#pragma once
#include "library/capture_list.h"
#include "library/capture_record.h"
#include "memory/memory_items.h"
#include "memory/memory_store.h"
#include "ui/pages/page_lists.h"
#include "ui/kit/keyed_rows_model.h"

#include <QObject>
#include <QVariantList>

#include <functional>
#include <optional>

// A company's page (CompanyPage.qml), derived from e-mail domains: its
// people, the open loops that involve them and its meetings. A domain the
// memory does not know gets a company of its own with no people and no
// meetings. Read only; the open loops read every promise's links and the
// meetings are all of the company's captures, so both are gathered on a
// worker after each change and come in with a later `changed`; the rows are
// made from them there too. The rest is worked out when read.
class CompanyPageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString domain READ domain WRITE setDomain NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString companyDomain READ companyDomain NOTIFY changed)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY changed)
    // The first of its people, a page more at each showMorePeople(), kept
    // by slug: {slug, name}.
    Q_PROPERTY(KeyedRowsModel *people READ peopleModel CONSTANT)
    // "Show <n> more people" while some are not shown, else empty.
    Q_PROPERTY(QString morePeople READ morePeople NOTIFY peopleChanged)
    Q_PROPERTY(QString scope READ scope NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    // The open loops and the meetings, a row each, kept by key: {kind:
    // "section", title}, {kind: "empty", text}, {kind: "loop", loop} and
    // {kind: "capture", capture}.
    Q_PROPERTY(KeyedRowsModel *rows READ rowsModel CONSTANT)
public:
    explicit CompanyPageModel(QObject *parent = nullptr);

    QString domain() const { return domain_; }
    void setDomain(const QString &domain);

    // The memory's company of the domain, or the fallback.
    Company company() const;
    static Company fallback(const QString &domain);
    QString name() const { return company().name; }
    QString companyDomain() const { return company().domain; }
    QList<CaptureRecord> records() const;
    // "2 meetings · 3 people".
    static QString countLine(const Company &company);
    QString metaLine() const;
    // {slug, name} of each person shown, in the company's order, once the
    // lists are in (the names are found on their worker).
    KeyedRowsModel *peopleModel() { return &people_; }
    // The pages of `slugs` among `everyone`, in the order of the slugs; a
    // slug without a page stands for itself.
    static QList<MemoryEntity> peopleOf(const QStringList &slugs, const QList<MemoryEntity> &everyone);
    static constexpr int peoplePage = 24;
    int hiddenPeople() const;
    QString morePeople() const;
    Q_INVOKABLE void showMorePeople();
    QString scope() const;
    QVariantList chips() const;
    // The open loops of the company as it is now are in.
    bool loaded() const { return lists_.loaded(); }
    QList<PromiseItem> openLoops() const;
    // The open promises whose parties link one of `people`, by urgency and
    // due date (stable); their due phrases are read into `memo`.
    static QList<PromiseItem> loopsOf(const QStringList &people, const PromiseList &promises,
                                      const QDateTime &now, MemoryStore::DueMemo &memo);
    QString loopsEmpty() const;
    static QString subtitle(const CaptureRecord &record);
    // The records of `ids` found in `captures`, in the order of the ids.
    static QList<CaptureRecord> recordsOf(const QStringList &ids, const CaptureList &captures);
    QString meetingsEmpty() const;
    KeyedRowsModel *rowsModel() { return &rows_; }

signals:
    void changed();
    void peopleChanged();

private:
    static QList<KeyedRowsModel::Row> rowsOf(const PageShown &shown);
    static QVariantList meetingRows(const PageShown &shown);
    void invalidate();
    void updateRows();
    void updatePeople();

    QString domain_;
    int shownPeople_ = peoplePage;
    PageLists lists_;
    KeyedRowsModel rows_;
    KeyedRowsModel people_;
};

// The People index (PeopleIndex.qml): one row per person page, in the
// memory's order.
class PeopleIndexModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // Keyed by slug: {slug, name, subtitle, loops (the tag, or empty), lastSeen}.
    Q_PROPERTY(KeyedRowsModel *rows READ rowsModel CONSTANT)
public:
    explicit PeopleIndexModel(QObject *parent = nullptr);
    // Empty when there is nobody (the title then has no second line).
    QString subtitle() const;
    KeyedRowsModel *rowsModel() { return &rows_; }
    // A person's line, with the company the memory derives for them.
    static QString line(const MemoryEntity &person, const std::optional<Company> &company);
    // The rows of the memory's people, worked out on a worker.
    static QList<KeyedRowsModel::Row> rowsOf(const QList<MemoryEntity> &people, const PromiseList &promises,
                                              const QList<Company> &companies);
signals:
    void changed();

private:
    void refresh();
    KeyedRowsModel rows_;
};

// The Companies index (CompaniesIndex.qml): one row per derived company.
class CompaniesIndexModel : public QObject
{
    Q_OBJECT
    // Keyed by domain: {domain, name, subtitle}.
    Q_PROPERTY(KeyedRowsModel *rows READ rowsModel CONSTANT)
public:
    explicit CompaniesIndexModel(QObject *parent = nullptr);
    KeyedRowsModel *rowsModel() { return &rows_; }
    // A company's line; `name` gives a person's name from a slug.
    static QString line(const Company &company, const std::function<QString(const QString &)> &name);
    static QString line(const Company &company);
    static QList<KeyedRowsModel::Row> rowsOf(const QList<Company> &companies, const QList<MemoryEntity> &people);
signals:
    void changed();

private:
    void refresh();
    KeyedRowsModel rows_;
};
