#pragma once
// Scripted stand-ins for the speech engine and the clock, for the transcriber
// tests: analyzers whose start, results and end the test drives by hand, and a
// clock that only moves when the test advances it.
#include "speech/speech_analyzer.h"

#include <QPointer>

#include <algorithm>
#include <vector>

class ManualClock : public TranscriberClock
{
public:
    double now = 0;
    QList<double> requested;  // every wait asked for, in order

    void after(double seconds, QObject *context, std::function<void()> fn) override
    {
        requested << seconds;
        waits_.push_back({now + seconds, seq_++, context, std::move(fn)});
    }

    // Moves time forward, running each wait that falls due, in time order.
    void advance(double seconds)
    {
        const double target = now + seconds + 1e-9;
        for (;;) {
            auto next = std::min_element(waits_.begin(), waits_.end(), [](const Wait &a, const Wait &b) {
                return a.due < b.due || (a.due == b.due && a.seq < b.seq);
            });
            if (next == waits_.end() || next->due > target)
                break;
            Wait w = std::move(*next);
            waits_.erase(next);
            now = std::max(now, w.due);
            if (w.context)
                w.fn();
        }
        now = target - 1e-9;
    }

private:
    struct Wait
    {
        double due;
        quint64 seq;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    std::vector<Wait> waits_;
    quint64 seq_ = 0;
};

class FakeAnalyzer : public SpeechAnalyzer
{
public:
    std::shared_ptr<SpeechInput> input;
    Events events;
    std::function<void(const QString &)> started;
    bool finalized = false;
    bool cancelled = false;

    void start(std::shared_ptr<SpeechInput> in, Events ev, std::function<void(const QString &)> done) override
    {
        input = std::move(in);
        events = std::move(ev);
        started = std::move(done);
    }
    void finalizeAndFinish() override { finalized = true; }
    void cancelAndFinishNow() override { cancelled = true; }

    void result(const QString &text, double start, bool isFinal = true)
    {
        if (!cancelled && events.result)
            events.result(SpeechResult{text, start, isFinal});
    }
    void end(const QString &error = {})
    {
        if (!cancelled && events.ended)
            events.ended(error);
    }
    qint64 queued() const { return input ? input->queuedFrames() : 0; }
};

class FakeEngine : public SpeechEngine
{
public:
    QStringList supported{"en-US"};
    QStringList installed{"en-US"};
    std::optional<AudioFormat> format = AudioFormat{16000, 1};
    // Answers of the next launches, in order: empty text = started, else the
    // start error. Launches past the list start.
    QStringList script;
    // When set, launches wait until the test calls started on the analyzer.
    bool holdStarts = false;
    std::vector<std::shared_ptr<FakeAnalyzer>> analyzers;

    QStringList supportedLocales() const override { return supported; }
    QStringList installedLocales() const override { return installed; }
    std::optional<AudioFormat> bestAudioFormat(const QString &) const override { return format; }
    QString installHint(const QString &locale) const override
    {
        return "Speech recognition needs the model-" + locale + " package.";
    }

    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const QString &) override
    {
        auto analyzer = std::make_shared<ScriptedAnalyzer>(this);
        analyzers.push_back(analyzer);
        return analyzer;
    }

    FakeAnalyzer &last() { return *analyzers.back(); }

private:
    class ScriptedAnalyzer : public FakeAnalyzer
    {
    public:
        explicit ScriptedAnalyzer(FakeEngine *engine) : engine_(engine) {}
        void start(std::shared_ptr<SpeechInput> in, Events ev, std::function<void(const QString &)> done) override
        {
            FakeAnalyzer::start(std::move(in), std::move(ev), std::move(done));
            if (engine_->holdStarts)
                return;
            const QString answer = engine_->script.isEmpty() ? QString() : engine_->script.takeFirst();
            started(answer);
        }

    private:
        FakeEngine *engine_;
    };
};

inline AudioBuffer silence(double seconds, int rate = 16000)
{
    AudioBuffer b;
    b.format = AudioFormat{rate, 1};
    b.samples.assign(size_t(seconds * rate + 0.5), 0.0f);
    return b;
}
