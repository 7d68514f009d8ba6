#pragma once
#include "speech/speech_analyzer.h"

#include <QStringList>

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

    explicit PocketSphinxEngine(const QString &modelDir = QStringLiteral(PELKO_POCKETSPHINX_MODELDIR));

    QString modelDir() const { return modelDir_; }
    std::optional<Model> model(const QString &locale) const;

    QStringList supportedLocales() const override;
    QStringList installedLocales() const override;
    std::optional<AudioFormat> bestAudioFormat(const QString &locale) const override;
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const QString &locale) override;
    QString installHint(const QString &locale) const override;

    // Decoder options beside the model paths, chosen for speed on long
    // recordings without losing accuracy against the decoder's defaults.
    static QStringList decoderOptions();

private:
    QList<Model> scan() const;
    QString modelDir_;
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
    explicit PocketSphinxAnalyzer(PocketSphinxEngine::Model model);
    ~PocketSphinxAnalyzer() override;

    void start(std::shared_ptr<SpeechInput> input, Events events,
               std::function<void(const QString &error)> started) override;
    void finalizeAndFinish() override;
    void cancelAndFinishNow() override;

    struct Shared;

private:
    PocketSphinxEngine::Model model_;
    std::shared_ptr<Shared> shared_;
};
