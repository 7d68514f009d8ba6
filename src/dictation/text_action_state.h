#pragma once
#include "agents/cancellation_handle.h"
#include "dictation/active_window.h"
#include "dictation/paste_transaction.h"
#include "dictation/text_diff.h"
#include "library/engine.h"
#include "library/voices.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class TranscriberClock;

// What a text action needs of the desktop and of the window that shows it.
// The app fills these at launch; tests with fakes. Unset hooks do nothing.
struct TextActionServices
{
    ActiveWindows *windows = nullptr;
    PasteBoard *board = nullptr;  // the CLIPBOARD
    TranscriberClock *clock = nullptr;
    std::function<bool()> canPostKeys;
    std::function<bool(const WindowInfo &target)> postPaste;
    std::function<std::optional<Voice>()> selectedVoice;
    // The name the desktop gives a window's program ("Terminal"); empty when
    // it gives none (its window class is no name to show).
    std::function<QString(const WindowInfo &window)> appName;
    // The rewrite window: hidden while pasting, closed when the paste went
    // through, shown again (where it was) when it did not.
    std::function<void()> hidePanel;
    std::function<void()> closePanel;
    std::function<void()> showPanel;
    // Where a rewrite too long to show is kept whole; empty: "replies" in the
    // app's state folder (beside the log).
    QString keptFolder;
};

// The one text action of the app: text the user selected in another
// program, the engine or typed instruction that rewrites it through the
// preferred agent, and the outcome (rewrite and notes, a copy, a failure).
// Only the newest run may touch the state: each run owns its cancel handle,
// and an answer whose handle was replaced is dropped. Main thread only.
class TextActionState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString original READ original NOTIFY changed)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString result READ result NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QStringList notes READ notes NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString instruction READ instruction WRITE setInstruction NOTIFY instructionChanged)
    Q_PROPERTY(QString engineID READ engineID NOTIFY changed)
    Q_PROPERTY(QString engineName READ engineName NOTIFY changed)
    Q_PROPERTY(bool hasSource READ hasSource NOTIFY changed)
    Q_PROPERTY(bool canReplace READ canReplace NOTIFY changed)
    Q_PROPERTY(QString cutNote READ cutNote NOTIFY changed)
    Q_PROPERTY(bool canOpenWhole READ canOpenWhole NOTIFY changed)
    Q_PROPERTY(QVariantList engines READ engineList NOTIFY enginesChanged)
    Q_PROPERTY(QVariantList otherEngines READ otherEngineList NOTIFY enginesChanged)
public:
    enum class Phase { picking, running, done, failed };

    inline static const QString notesMarker = QStringLiteral("<<<Quibblewort-NOTES>>>");
    inline static const QString emptyRewrite = QStringLiteral("The engine gave back no text. Nothing was changed.");

    explicit TextActionState(QObject *parent = nullptr);
    ~TextActionState() override;

    TextActionServices services;
    QColor accent = QColor(0x35, 0x84, 0xe4);  // behind inserted words

    const QString &original() const { return original_; }
    Phase phase() const { return phase_; }
    QString phaseName() const;
    QString result() const { return phase_ == Phase::done ? payload_ : QString(); }
    QString failure() const { return phase_ == Phase::failed ? payload_ : QString(); }
    const QStringList &notes() const { return notes_; }
    bool copied() const { return copied_; }
    const QString &message() const { return message_; }
    const QString &instruction() const { return instruction_; }
    void setInstruction(const QString &text);
    const std::optional<Engine> &engine() const { return engine_; }
    QString engineID() const { return engine_ ? engine_->id : QString(); }
    QString engineName() const { return engine_ ? engine_->name : QString(); }
    const std::optional<WindowInfo> &source() const { return source_; }
    bool hasSource() const { return source_.has_value(); }
    // The rewrite can go back in place: there is a source, and the engine is
    // not one whose answer is about the text rather than a new version of it.
    bool canReplace() const;
    // Both sides as rich-text pieces (TextDiff), the words marked once the
    // comparison is done; at most LongReply::kShownChars of each side.
    const QList<TextDiff::Piece> &oldPieces() const { return oldPieces_; }
    const QList<TextDiff::Piece> &newPieces() const { return newPieces_; }
    QString oldMarked() const;
    QString newMarked() const;
    // A rewrite longer than the panel shows: the line under the cut text,
    // and the file that holds it whole (empty when it could not be kept).
    // Copy and Replace always take the whole rewrite.
    QString cutNote() const;
    const QString &wholePath() const { return wholePath_; }
    bool canOpenWhole() const { return !wholePath_.isEmpty(); }
    QVariantList engineList() const;
    QVariantList otherEngineList() const;
    CancellationHandlePtr handle() const { return handle_; }

    void start(const QString &text, const std::optional<QString> &engineID, const std::optional<WindowInfo> &source);
    Q_INVOKABLE void cancel();
    void run(const Engine &engine);
    Q_INVOKABLE void runEngine(const QString &id);
    Q_INVOKABLE void runInstruction();
    Q_INVOKABLE void tryAgain();
    Q_INVOKABLE void copy();
    // Puts the rewrite back in place of the selection in the source window,
    // or copies it and says why not.
    Q_INVOKABLE void replace();
    // Opens the file that holds a cut rewrite whole with the desktop's
    // program for it.
    Q_INVOKABLE void openWhole();

    static std::optional<Engine> customEngine(const QString &instruction);
    // The rewrite and at most five notes from an agent's answer.
    static std::pair<QString, QStringList> split(const QString &answer);
    // Trims and takes off a code fence wrapped around the whole answer.
    static QString clean(const QString &text);

signals:
    void changed();
    void instructionChanged();
    void enginesChanged();

private:
    // `pieces`: the shown part of a done rewrite, when already cut.
    void setPhase(Phase phase, const QString &payload = {}, const QList<TextDiff::Piece> &pieces = {});
    void finishRun(const CancellationHandlePtr &handle, const QString &id, const QString &answer);
    void waitForSource(const WindowInfo &source, const QString &text, int checksLeft);
    void pasteInto(const WindowInfo &source, const QString &text);
    bool isFront(const WindowInfo &window) const;

    QString original_;
    std::optional<Engine> engine_;
    Phase phase_ = Phase::picking;
    QString payload_;
    QStringList notes_;
    bool copied_ = false;
    std::optional<WindowInfo> source_;
    QString instruction_;
    QString message_;
    CancellationHandlePtr handle_;
    QList<TextDiff::Piece> oldPieces_, newPieces_;
    QString wholePath_;
    qsizetype wholeChars_ = 0;
    quint64 diffGeneration_ = 0;
};
