#pragma once
#include "dictation/bar_dictation.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>

#include <functional>

// The pill's band while dictation runs: the target app's icon (a microphone
// without one), the meter and clock while listening, "Starting…" or
// "Finishing…" otherwise. A click opens the pill's home page.
struct DictationBand
{
    // What the band reads of dictation.
    struct State
    {
        BarDictation::Phase phase = BarDictation::Phase::idle;
        std::optional<WindowInfo> target;
        QList<float> levels;
        QDateTime startedAt;
    };

    static constexpr int meterBars = 7;

    QString icon;          // an app-icon token; empty: the microphone symbol
    bool listening = false;
    QString status;        // "Starting…" or "Finishing…" when not listening
    QList<float> levels;   // the last seven
    QString accessibleName;
    QString help;

    static DictationBand of(const State &state);
    // The target window's program as the desktop names it (its desktop
    // entry's Name), else the window's own name; empty without a target.
    static QString targetName(const std::optional<WindowInfo> &target);
    // BarDictation::shared() as the band reads it.
    static State current();
};

// The band for QML; follows BarDictation. Main thread only.
class DictationBandModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QVariantList levels READ levels NOTIFY changed)
    Q_PROPERTY(QDateTime startedAt READ startedAt NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)
public:
    explicit DictationBandModel(QObject *parent = nullptr);

    // Tests: another source of the state than BarDictation; call refresh()
    // after it changed.
    void setSource(std::function<DictationBand::State()> source);
    void refresh() { emit changed(); }

    QString icon() const { return band().icon; }
    bool listening() const { return band().listening; }
    QString status() const { return band().status; }
    QVariantList levels() const;
    QDateTime startedAt() const { return state().startedAt; }
    QString accessibleName() const { return band().accessibleName; }
    QString help() const { return band().help; }

signals:
    void changed();

private:
    DictationBand::State state() const { return source_ ? source_() : DictationBand::current(); }
    DictationBand band() const { return DictationBand::of(state()); }
    std::function<DictationBand::State()> source_;
};
