#pragma once
#include "ui/kit/keyed_rows_model.h"
#include "ui/pill/home_entry.h"

#include <QObject>
#include <QPointF>
#include <QVariantList>

#include <functional>

// What the home page asks of the app; the app fills these in, unset ones
// do nothing (or give nothing).
struct HomeHooks
{
    std::function<QList<HomeEntry>()> entries;
    // The entries' sources read now (main thread), as work that builds the
    // entries on a worker; unset: entries() builds them at once.
    std::function<std::function<QList<HomeEntry>()>()> prepare;
    std::function<QString()> askDraft;
    std::function<void(const QString &)> setAskDraft;
    std::function<void()> submitAsk;
    std::function<void()> dismissPill;
    std::function<void()> captureScreenshot;
    std::function<void()> openLibrary;  // at the Today page
    std::function<void()> showSettings;
    // Voice asking and system-wide dictation; unset: the app's own.
    std::function<void()> toggleVoice;
    std::function<void()> stopVoice;
    std::function<void()> finishDictation;
    std::function<void()> cancelDictation;
};

// System-wide dictation and voice asking as the page reads them.
struct HomeVoice
{
    int dictationPhase = 0;  // BarDictation::Phase: 0 idle
    bool shortcutsReady = true;
    bool accessibilityReady = true;
    QString dictationTarget;  // the app's name, empty when none
    bool listening = false;   // voice asking
    bool finishing = false;
};

// The pill's home page for QML: the entries as rows with their headings,
// the selection, the field's draft, the dictation banner and the footer's
// primary button, and what the keys and buttons do. The page calls open()
// when it is shown; the app calls refresh() when a source of the entries
// changes, also while the page is hidden, so that a page shown finds its
// entries built (they are built on a worker when the app prepares them,
// and taken in row by row). Main thread only.
class HomePageModel : public QObject
{
    Q_OBJECT
    // Kept by entry id; each row: {id, heading (the section when it starts
    // here, else ""), tile, title, untitled, detail, trailing, elapsedSince,
    // primary, hasAction, extras [titles], pinExtras, canDismiss}
    Q_PROPERTY(KeyedRowsModel *rows READ rowModel CONSTANT)
    Q_PROPERTY(bool nothingNeedsYou READ nothingNeedsYou NOTIFY entriesChanged)
    Q_PROPERTY(QString currentID READ currentID NOTIFY selectionChanged)
    // The footer's primary label: "Ask", the current entry's, or "" for none.
    Q_PROPERTY(QString footerLabel READ footerLabel NOTIFY selectionChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY draftChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY voiceChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY voiceChanged)
    // "" (none), "dictating" or "enable"
    Q_PROPERTY(QString banner READ banner NOTIFY voiceChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY voiceChanged)
public:
    explicit HomePageModel(QObject *parent = nullptr);

    HomeHooks hooks;
    // Tests: another source of the dictation and voice state than the app's
    // (then call voiceRefreshed() after a change).
    std::function<HomeVoice()> voiceSource;

    const QList<HomeEntry> &entries() const { return entries_; }
    std::optional<QString> selected() const { return selected_; }
    const HomeEntry *current() const;

    QVariantList rows() const;
    KeyedRowsModel *rowModel() { return &rowModel_; }
    // False until the first entries are in: the line never shows before them.
    bool nothingNeedsYou() const { return taken_ && HomeList::nothingNeedsYou(entries_); }
    QString currentID() const;
    QString footerLabel() const;
    QString draft() const;
    void setDraft(const QString &text);
    bool asking() const { return HomeList::asking(draft()); }
    HomeVoice voice() const;
    bool listening() const { return voice().listening; }
    QString placeholder() const;
    QString banner() const;
    QString bannerText() const;

    // The page was shown: no selection, the entries built anew.
    Q_INVOKABLE void open();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void draftRefreshed() { emit draftChanged(); emit selectionChanged(); }
    Q_INVOKABLE void voiceRefreshed() { emit voiceChanged(); }

    // --- Keys -----------------------------------------------------------------------
    Q_INVOKABLE void move(int step);
    // Return: the current entry's action with a blank field, else the question.
    Q_INVOKABLE void submit();
    // Escape: clears the field, or closes the page when it is empty.
    Q_INVOKABLE void escape();
    // Any other key going down: voice asking stops, nothing is sent.
    Q_INVOKABLE void otherKey();

    // --- Pointer and buttons --------------------------------------------------------
    Q_INVOKABLE void hover(const QString &id);
    // The pointer over a row, in screen points: selects the row's entry only
    // when the pointer itself moved since it was last seen, not when the
    // rows moved under a still pointer (as the page grows around it).
    Q_INVOKABLE void pointerAt(const QString &id, double x, double y);
    Q_INVOKABLE void activate(const QString &id);
    Q_INVOKABLE void runExtra(const QString &id, int index);
    Q_INVOKABLE void dismiss(const QString &id);
    Q_INVOKABLE void runFooter();
    Q_INVOKABLE void voiceButton();
    Q_INVOKABLE void screenshot();
    Q_INVOKABLE void openLibrary();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void stopDictation();
    Q_INVOKABLE void cancelDictation();

signals:
    void entriesChanged();
    void selectionChanged();
    void draftChanged();
    void voiceChanged();

private:
    void follow();
    void take(QList<HomeEntry> entries);
    const HomeEntry *find(const QString &id) const;

    QList<HomeEntry> entries_;
    KeyedRowsModel rowModel_;
    bool taken_ = false;
    bool logOpen_ = false;  // the entries shown on opening are logged once in
    quint64 generation_ = 0;
    std::optional<QString> selected_;
    QString localDraft_;  // without the app's draft (tests)
    bool following_ = false;
    std::optional<QPointF> pointer_;
};
