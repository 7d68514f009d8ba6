#pragma once
#include "library/scheduler.h"
#include "ui/kit/keyed_rows_model.h"
#include "ui/today/search_index.h"

#include <QObject>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace CaptureDetail {
// The symbol of a capture's kind in search results.
QString symbol(CaptureKind kind);
} // namespace CaptureDetail

// The Library window's search page: waits until the query has rested for
// 0.18 s, searches once on a worker (a newer query cancels a search still
// running), and keeps the last results on screen until the next search has
// finished. Each search is followed by a signature pass over the library's
// files on another worker; when it finds captures changed on disk, the query
// is searched again. Each list shows at most `limit` results, the best captures first;
// showMore() raises the limit by a page. Texts from files come as escaped
// rich text with the query's words marked.
class SearchPageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searched READ searched NOTIFY resultsChanged)
    Q_PROPERTY(QString title READ title NOTIFY resultsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY queryChanged)
    Q_PROPERTY(QString askTitle READ askTitle NOTIFY queryChanged)
    // The results, a row each under a heading row per group, kept by what
    // they are (a capture, person, project, promise, idea or chat), so that
    // a page more, or a search again over the same words, keeps the rows
    // shown and adds the new, and a list shows only the rows on screen:
    // {kind: "group", title}; {kind: "capture", index, id, title, detail,
    // symbol, appIcon, hits: [{label, snippet, timed, tooltip}]}; {kind:
    // "entity", index, of: "person"|"project", slug, name, subtitle};
    // {kind: "promise", id}; {kind: "idea", hook, angle}; {kind: "ask",
    // index, id, title, snippet}; last, while results are left out, {kind:
    // "more", hidden}. `index` is the row's place in its group.
    Q_PROPERTY(KeyedRowsModel *rows READ rows CONSTANT)
    // Results that matched but are not listed: "Show more" while above 0.
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY resultsChanged)
public:
    static constexpr double pause = 0.18;
    static constexpr int pageSize = 50;

    explicit SearchPageModel(QObject *parent = nullptr);
    ~SearchPageModel() override;

    // Tests: the clock of the pause, the search itself and the current time.
    void setScheduler(Scheduler *scheduler);
    std::function<SearchResults(const QString &)> runSearch;
    std::function<QDateTime()> clock;

    QString query() const { return query_; }
    void setQuery(const QString &query);
    bool searched() const { return found_.has_value(); }
    const std::optional<SearchResults> &found() const { return found_; }
    QString title() const;
    QString subtitle() const;
    QString askTitle() const;
    KeyedRowsModel *rows() { return &rows_; }
    int hiddenCount() const;
    int limit() const { return limit_; }
    // Lists a page more of every group: searches again at once.
    Q_INVOKABLE void showMore();
    // Blocks until no search or signature pass runs on the workers (tests).
    static void waitForSearches();

    Q_INVOKABLE void openCapture(int index);
    Q_INVOKABLE void openHit(int capture, int hit);
    Q_INVOKABLE void openEntity(int index);
    Q_INVOKABLE void openIdeas();
    Q_INVOKABLE void openAsk(int index);
    // Hands the query to Ask instead: a new library-wide thread, shown on the
    // Ask page; the search field is emptied.
    Q_INVOKABLE void ask();

signals:
    void queryChanged();
    void resultsChanged();

private:
    void restart();
    void takeResults(SearchResults results);
    using Rows = QList<KeyedRowsModel::Row>;
    Rows buildRows() const;
    Rows buildCaptures() const;
    Rows buildEntities() const;
    Rows buildPromises() const;
    Rows buildIdeas() const;
    Rows buildAsks() const;
    void searchNow(const QString &wanted);
    void startRefresh();
    QString trimmed() const;

    QString query_;
    std::optional<SearchResults> found_;
    KeyedRowsModel rows_;
    Scheduler *scheduler_ = nullptr;
    std::unique_ptr<QtScheduler> own_;
    std::optional<quint64> pending_;
    int limit_ = pageSize;
    // Raised to cancel the search running for an older query.
    std::shared_ptr<std::atomic_bool> running_;
    bool refreshing_ = false;
    bool refreshAgain_ = false;  // a search started while a pass ran
    int changedOnDisk_ = 0;      // captures the passes since the last search rebuilt
};
