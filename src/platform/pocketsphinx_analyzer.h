#pragma once
#include "speech/speech_analyzer.h"

#include <QStringList>

#include <memory>

// Speech recognition with PocketSphinx and the models found in one folder
// (Debian's /usr/share/pocketsphinx/model). A model "xx-yy" is the folder
// <dir>/xx-yy holding the acoustic model <dir>/xx-yy/xx-yy, the language model
// xx-yy.lm.bin and the dictionary cmudict-xx-yy.dict; it serves the locale
// "xx-YY". Models found are both the supported and the installed locales.
class PocketSphinxEngine : public SpeechEngine
{
public:
    struct Model
    {
        QString locale;
        QString acoustic, languageModel, dictionary;
    };

    // Decoders waiting for the next analyzer of their model, one per preloaded
    // model; an analyzer's decoder comes back there when it ends (shared with
    // the analyzers).
    struct Shelf;

    explicit PocketSphinxEngine(const QString &modelDir = QStringLiteral(PELKO_POCKETSPHINX_MODELDIR));

    QString modelDir() const { return modelDir_; }
    std::optional<Model> model(const QString &locale) const;

    QStringList supportedLocales() const override;
    QStringList installedLocales() const override;
    std::optional<AudioFormat> bestAudioFormat(const QString &locale) const override;
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const QString &locale) override;
    QString installHint(const QString &locale) const override;
    // Loads a decoder of the model ahead and keeps one ready from then on:
    // the analyzer that takes it gives it back when it ends, and a new one is
    // loaded in the background only when none is out to come back. So while
    // one analyzer runs, the next one started loads its own.
    QString preload(const QString &locale) override;
    // Whether a decoder of the model waits for the next analyzer.
    bool hasDecoderReady(const QString &locale) const;
    // Decoders loaded by analyzers as they started, because none was ready
    // (counted for the whole process).
    static int loadsAtStart();
    // Decoders loaded and not yet freed, in use or waiting (in the process).
    static int decodersInMemory();

    // Decoder options beside the model paths, chosen for speed on long
    // recordings without losing accuracy against the decoder's defaults.
    static QStringList decoderOptions();

private:
    QList<Model> scan() const;
    QString modelDir_;
    std::shared_ptr<Shelf> shelf_;
};

// One decoder on a worker thread of its own. The utterance boundaries come
// from the decoder's voice-activity detection: speech followed by half a
// second of silence ends an utterance and gives its final result; while an
// utterance runs, its running hypothesis is reported as partial text every
// 0.5 s of audio when it changed. Result times are where the utterance's
// first word begins.
class PocketSphinxAnalyzer : public SpeechAnalyzer
{
public:
    // With a shelf, the analyzer starts on a decoder waiting there, if any.
    explicit PocketSphinxAnalyzer(PocketSphinxEngine::Model model,
                                  std::shared_ptr<PocketSphinxEngine::Shelf> shelf = nullptr);
    ~PocketSphinxAnalyzer() override;

    void start(std::shared_ptr<SpeechInput> input, Events events,
               std::function<void(const QString &error)> started) override;
    void finalizeAndFinish() override;
    void cancelAndFinishNow() override;

    struct Shared;

private:
    PocketSphinxEngine::Model model_;
    std::shared_ptr<PocketSphinxEngine::Shelf> shelf_;
    std::shared_ptr<Shared> shared_;
};
