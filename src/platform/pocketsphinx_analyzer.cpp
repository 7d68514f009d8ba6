#include "platform/pocketsphinx_analyzer.h"

#include "library/app_log.h"
#include "library/workers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>

#include <malloc.h>
#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kModelRate = 16000;
constexpr qint64 kChunk = 2048;                          // samples per decoder call (128 ms), as the reference decoder reads them
constexpr qint64 kPrespeech = kModelRate / 5;            // the decoder keeps 0.2 s before detected speech
constexpr qint64 kPartialEvery = kModelRate / 2;         // partial text at most every 0.5 s of audio
constexpr qint64 kLongestUtterance = kModelRate * 30;    // cut endless "speech" (music, noise) into pieces

std::atomic<int> startLoads{0};
std::atomic<int> decodersLoaded{0};

// A decoder and the cepstral mean it was loaded with. One decoder holds its
// own copy of the acoustic model's tables, the dictionary, the language model
// and the search's word tree (about 90 MB with the en-us model); none of them
// can be shared between decoders running at once: scoring the language model
// writes to a cache inside it. So decoders are reused rather than loaded anew.
struct Decoder
{
    ps_decoder_t *ps = nullptr;
    std::vector<mfcc_t> initialMean;

    explicit Decoder(ps_decoder_t *decoder) : ps(decoder)
    {
        ++decodersLoaded;
        if (const cmn_t *cmn = ps_get_feat(ps)->cmn_struct)
            initialMean.assign(cmn->cmn_mean, cmn->cmn_mean + cmn->veclen);
    }
    ~Decoder()
    {
        ps_free(ps);
        --decodersLoaded;
        // A decoder's tables are tens of large blocks: hand the memory they
        // leave back to the system rather than keep it in the heap.
        malloc_trim(0);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // Makes a decoder that decoded before start as it was when loaded: its
    // frames (and so its word times) count from the next sample fed, and its
    // cepstral mean starts over from the model's, not from the last voice.
    void rewind()
    {
        ps_start_stream(ps);
        cmn_t *cmn = ps_get_feat(ps)->cmn_struct;
        if (!cmn || initialMean.size() != size_t(cmn->veclen))
            return;
        std::copy(initialMean.begin(), initialMean.end(), cmn->cmn_mean);
        std::fill_n(cmn->sum, cmn->veclen, mfcc_t(0));
        cmn->nframe = 0;
    }
};

using DecoderPtr = std::unique_ptr<Decoder>;

DecoderPtr makeDecoder(const PocketSphinxEngine::Model &model)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { err_set_logfp(nullptr); });
    if (model.acoustic.isEmpty())
        return nullptr;
    QList<QByteArray> args{"-hmm", model.acoustic.toLocal8Bit(), "-lm", model.languageModel.toLocal8Bit(),
                           "-dict", model.dictionary.toLocal8Bit()};
    for (const QString &option : PocketSphinxEngine::decoderOptions())
        args.append(option.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    cmd_ln_t *config = cmd_ln_parse_r(nullptr, ps_args(), int(argv.size()), argv.data(), TRUE);
    if (!config)
        return nullptr;
    ps_decoder_t *ps = ps_init(config);  // the decoder owns the configuration
    return ps ? std::make_unique<Decoder>(ps) : nullptr;
}

QString localeOfFolder(const QString &name)
{
    const QStringList parts = name.split('-');
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return {};
    return parts[0].toLower() + '-' + parts[1].toUpper();
}

} // namespace

// Per model: the decoder waiting for the next analyzer and how many analyzers
// hold one. An analyzer's decoder comes back when it ends, so the shelf is
// refilled only when none is out to come back: a meeting's two tracks hold two
// decoders, not a third waiting beside them.
struct PocketSphinxEngine::Shelf
{
    struct Slot
    {
        DecoderPtr ready;
        int inUse = 0;
        bool kept = false;  // preloaded: a decoder is kept ready from then on
        bool refilling = false;
    };
    std::mutex mutex;
    std::map<QString, Slot> byModel;  // by acoustic model folder

    // The decoder waiting, if any. Either way the caller holds one of the
    // model's decoders from now until it gives it back.
    DecoderPtr take(const Model &model)
    {
        std::lock_guard lock(mutex);
        Slot &slot = byModel[model.acoustic];
        ++slot.inUse;
        return std::move(slot.ready);
    }

    // Ends a take with the decoder taken or loaded (none if it was lost): it
    // waits for the next analyzer if the model is kept ready, none waits and
    // none other is out (that one will come back; two would wait otherwise).
    static void giveBack(const std::shared_ptr<Shelf> &shelf, const Model &model, DecoderPtr decoder)
    {
        DecoderPtr spare;
        bool reload = false;
        {
            std::lock_guard lock(shelf->mutex);
            Slot &slot = shelf->byModel[model.acoustic];
            --slot.inUse;
            if (decoder && slot.kept && !slot.ready && slot.inUse == 0)
                slot.ready = std::move(decoder);
            else
                spare = std::move(decoder);
            reload = slot.kept && !slot.ready && slot.inUse == 0;
        }
        spare.reset();  // outside the lock: freeing takes a while
        if (reload)
            refill(shelf, model);
    }

    // Keeps a decoder of the model ready from now on; answers whether one
    // waits or will come back, so that none needs loading.
    bool keepReady(const Model &model)
    {
        std::lock_guard lock(mutex);
        Slot &slot = byModel[model.acoustic];
        slot.kept = true;
        return slot.ready || slot.inUse > 0 || slot.refilling;
    }

    // Keeps the decoder unless one of its model already waits.
    void keep(const Model &model, DecoderPtr decoder)
    {
        {
            std::lock_guard lock(mutex);
            Slot &slot = byModel[model.acoustic];
            if (!slot.ready) {
                slot.ready = std::move(decoder);
                return;
            }
        }
        decoder.reset();
    }

    bool has(const Model &model)
    {
        std::lock_guard lock(mutex);
        const auto found = byModel.find(model.acoustic);
        return found != byModel.end() && found->second.ready;
    }

    // Loads the next decoder of the model in the background, once at a time.
    static void refill(const std::shared_ptr<Shelf> &shelf, const Model &model)
    {
        {
            std::lock_guard lock(shelf->mutex);
            Slot &slot = shelf->byModel[model.acoustic];
            if (slot.refilling)
                return;
            slot.refilling = true;
        }
        Workers::pool()->start([shelf, model] {
            if (DecoderPtr decoder = makeDecoder(model))
                shelf->keep(model, std::move(decoder));
            std::lock_guard lock(shelf->mutex);
            shelf->byModel[model.acoustic].refilling = false;
        });
    }
};

PocketSphinxEngine::PocketSphinxEngine(const QString &modelDir)
    : modelDir_(modelDir), shelf_(std::make_shared<Shelf>())
{
}

QList<PocketSphinxEngine::Model> PocketSphinxEngine::scan() const
{
    QList<Model> models;
    const QDir dir(modelDir_);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString locale = localeOfFolder(name);
        if (locale.isEmpty())
            continue;
        const QString base = dir.filePath(name);
        Model m{locale, base + '/' + name, base + '/' + name + ".lm.bin", base + "/cmudict-" + name + ".dict"};
        if (QFileInfo::exists(m.acoustic + "/mdef") && QFileInfo(m.languageModel).isFile()
            && QFileInfo(m.dictionary).isFile())
            models.append(m);
    }
    return models;
}

std::optional<PocketSphinxEngine::Model> PocketSphinxEngine::model(const QString &locale) const
{
    for (const Model &m : scan())
        if (m.locale == locale)
            return m;
    return std::nullopt;
}

QStringList PocketSphinxEngine::supportedLocales() const
{
    return installedLocales();
}

QStringList PocketSphinxEngine::installedLocales() const
{
    QStringList locales;
    for (const Model &m : scan())
        locales.append(m.locale);
    return locales;
}

std::optional<AudioFormat> PocketSphinxEngine::bestAudioFormat(const QString &locale) const
{
    if (!model(locale))
        return std::nullopt;
    return AudioFormat{kModelRate, 1};
}

std::shared_ptr<SpeechAnalyzer> PocketSphinxEngine::makeAnalyzer(const QString &locale)
{
    Model m = model(locale).value_or(Model{locale, {}, {}, {}});
    return std::make_shared<PocketSphinxAnalyzer>(m, shelf_);
}

QString PocketSphinxEngine::preload(const QString &locale)
{
    const auto m = model(locale);
    if (!m)
        return "the speech model for " + locale + " is missing: " + installHint(locale);
    if (shelf_->keepReady(*m))
        return {};
    DecoderPtr decoder = makeDecoder(*m);
    if (!decoder)
        return "couldn't load the speech model for " + locale;
    shelf_->keep(*m, std::move(decoder));
    return {};
}

bool PocketSphinxEngine::hasDecoderReady(const QString &locale) const
{
    const auto m = model(locale);
    return m && shelf_->has(*m);
}

int PocketSphinxEngine::loadsAtStart()
{
    return startLoads.load();
}

int PocketSphinxEngine::decodersInMemory()
{
    return decodersLoaded.load();
}

QString PocketSphinxEngine::installHint(const QString &locale) const
{
    // Debian ships each model as "pocketsphinx-<folder>"; a folder that is
    // there but incomplete names the files it lacks.
    const QString name = locale.toLower();
    const QString package = QStringLiteral("pocketsphinx-") + name;
    const QString folder = QDir(modelDir_).filePath(name);
    QStringList missing;
    if (QFileInfo(folder).isDir()) {
        if (!QFileInfo::exists(folder + '/' + name + QStringLiteral("/mdef")))
            missing << name + QStringLiteral("/mdef");
        for (const QString &file : {name + QStringLiteral(".lm.bin"), QStringLiteral("cmudict-") + name + QStringLiteral(".dict")})
            if (!QFileInfo(folder + '/' + file).isFile())
                missing << file;
    }
    if (missing.isEmpty())
        return QStringLiteral("Speech recognition needs the %1 package: sudo apt install %1").arg(package);
    return QStringLiteral("Speech recognition needs %1 in %2 (from the %3 package): sudo apt install --reinstall %3")
        .arg(missing.join(QStringLiteral(", ")), folder, package);
}

QStringList PocketSphinxEngine::decoderOptions()
{
    // The second (flat) pass and the best-path search roughly halve the speed
    // and did not improve the word error rate on read speech; capping the
    // active models per frame keeps noisy stretches cheap.
    // Measured on the read-speech, command and card-game recordings of the
    // decoder's test data: each cheaper setting tried loses words on at least
    // one of them (-beam/-pbeam 1e-45 or tighter, -maxwpf 10, -maxhmmpf 2000,
    // -topn 2 or 3, -ds 2), a longer -pl_window saves nothing measurable and
    // none (0) costs more. The time goes to scoring and search inside the
    // decoder; the feeding around it takes well under 1%.
    return {"-maxhmmpf", "2500", "-fwdflat", "no", "-bestpath", "no"};
}

struct PocketSphinxAnalyzer::Shared
{
    std::atomic<bool> cancelled{false};
    std::shared_ptr<SpeechInput> input;
    // Main thread only.
    Events events;
    std::function<void(const QString &)> started;
    bool ended = false;
};

namespace {

using Shared = PocketSphinxAnalyzer::Shared;

// Workers are detached; before the application object goes away every one
// still running is told to stop and awaited, so none decodes during exit.
std::mutex workersMutex;
std::condition_variable workersDone;
std::vector<std::weak_ptr<Shared>> workers;

void stopWorkersAtExit()
{
    std::unique_lock guard(workersMutex);
    for (const auto &w : workers)
        if (auto s = w.lock()) {
            s->cancelled.store(true);
            if (s->input)
                s->input->finish();
        }
    workersDone.wait_for(guard, std::chrono::seconds(3), [] { return workers.empty(); });
}

void addWorker(const std::shared_ptr<Shared> &shared)
{
    std::lock_guard guard(workersMutex);
    static bool hooked = false;
    if (!hooked) {
        qAddPostRoutine(stopWorkersAtExit);
        hooked = true;
    }
    workers.push_back(shared);
}

void removeWorker(const Shared *shared)
{
    std::lock_guard guard(workersMutex);
    std::erase_if(workers, [shared](const std::weak_ptr<Shared> &w) {
        auto s = w.lock();
        return !s || s.get() == shared;
    });
    workersDone.notify_all();
}

void post(const std::shared_ptr<Shared> &shared, std::function<void(Shared &)> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [shared, fn = std::move(fn)] {
            if (!shared->cancelled.load())
                fn(*shared);
        },
        Qt::QueuedConnection);
}

void postResult(const std::shared_ptr<Shared> &shared, const QString &text, qint64 startSample, bool isFinal)
{
    const SpeechResult result{text, double(startSample) / kModelRate, isFinal};
    post(shared, [result](Shared &s) {
        if (s.events.result && !s.ended)
            s.events.result(result);
    });
}

void postEnded(const std::shared_ptr<Shared> &shared, const QString &error)
{
    post(shared, [error](Shared &s) {
        if (s.ended)
            return;
        s.ended = true;
        if (s.events.ended)
            s.events.ended(error);
    });
}

// Where the first word of the current hypothesis begins, in samples since the
// analyzer's first: the decoder counts frames (10 ms) from the start of its
// stream (its load, or its rewind when reused). Falls
// back to `utteranceStart` (where voice activity began) when there is no word
// or its time is implausible.
qint64 firstWordStart(ps_decoder_t *ps, qint64 utteranceStart, qint64 decoded)
{
    constexpr qint64 kFrame = kModelRate / 100;
    qint64 start = -1;
    for (ps_seg_t *seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        const char *word = ps_seg_word(seg);
        if (!word || word[0] == '<' || word[0] == '[')
            continue;  // <s>, </s>, <sil> and fillers such as [NOISE]
        int sf = 0, ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        start = qint64(sf) * kFrame;
        ps_seg_free(seg);
        break;
    }
    if (start < utteranceStart - kModelRate || start > decoded)
        return utteranceStart;
    return start;
}

QString hypothesis(ps_decoder_t *ps)
{
    const char *hyp = ps_get_hyp(ps, nullptr);
    return hyp ? QString::fromUtf8(hyp).trimmed() : QString();
}

// Mono 16-bit samples of a float buffer (channels averaged, clipped).
void toPcm(const AudioBuffer &buffer, std::vector<int16_t> &pcm)
{
    const int channels = std::max(1, buffer.format.channels);
    const qint64 frames = buffer.frames();
    pcm.resize(size_t(frames));
    for (qint64 i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += buffer.samples[size_t(i * channels + c)];
        const float v = std::clamp(sum / channels, -1.0f, 1.0f);
        pcm[size_t(i)] = int16_t(std::lrint(v * 32767.0f));
    }
}

using Shelf = PocketSphinxEngine::Shelf;

void decode(std::shared_ptr<Shared> shared, PocketSphinxEngine::Model model, std::shared_ptr<Shelf> shelf);

void runWorker(std::shared_ptr<Shared> shared, PocketSphinxEngine::Model model, std::shared_ptr<Shelf> shelf)
{
    decode(shared, std::move(model), std::move(shelf));
    removeWorker(shared.get());
}

// A decoder for an analyzer that found none waiting, loaded on a thread of
// its own below the main thread: the load takes a processor for most of a
// second, just as a meeting's windows show, and the main thread goes first
// when both want one. The decoding after it keeps the priority of live
// audio.
DecoderPtr loadBelowMain(const PocketSphinxEngine::Model &model)
{
    DecoderPtr decoder;
    std::thread([&decoder, &model] {
        Workers::runBelowMain();
        decoder = makeDecoder(model);
    }).join();
    return decoder;
}

void decode(std::shared_ptr<Shared> shared, PocketSphinxEngine::Model model, std::shared_ptr<Shelf> shelf)
{
    // A decoder that waits starts at once; without one the start pays the load.
    DecoderPtr decoder = shelf ? shelf->take(model) : nullptr;
    if (decoder) {
        decoder->rewind();
    } else {
        ++startLoads;
        decoder = loadBelowMain(model);
    }
    if (!decoder) {
        if (shelf)
            Shelf::giveBack(shelf, model, nullptr);
        const QString error = speechUnavailable("couldn't load the speech model for " + model.locale);
        post(shared, [error](Shared &s) {
            if (auto started = std::exchange(s.started, nullptr))
                started(error);
        });
        return;
    }
    ps_decoder_t *ps = decoder->ps;
    post(shared, [](Shared &s) {
        if (auto started = std::exchange(s.started, nullptr))
            started(QString());
    });

    QString error;
    bool inUtterance = false, warnedRate = false;
    qint64 decoded = 0, utteranceStart = 0, previousEnd = 0, lastPartialAt = 0, partialStart = -1;
    QString lastPartial;
    std::vector<int16_t> pcm;
    ps_start_utt(ps);

    auto endUtterance = [&] {
        ps_end_utt(ps);
        postResult(shared, hypothesis(ps), firstWordStart(ps, utteranceStart, decoded), true);
        previousEnd = decoded;
        inUtterance = false;
    };

    // The decoder is fed in blocks of the same size whatever the size of the
    // buffers that come in: where an utterance ends depends on where the
    // blocks end.
    std::vector<int16_t> pending;
    auto decodeChunk = [&](const int16_t *samples, qint64 n) {
        if (ps_process_raw(ps, samples, size_t(n), FALSE, FALSE) < 0) {
            error = QStringLiteral("decoding failed");
            return;
        }
        decoded += n;
        const bool speech = ps_get_in_speech(ps);
        if (speech && !inUtterance) {
            inUtterance = true;
            utteranceStart = std::max(previousEnd, decoded - n - kPrespeech);
            lastPartialAt = decoded;
            lastPartial.clear();
            partialStart = -1;
        } else if (inUtterance && (!speech || decoded - utteranceStart >= kLongestUtterance)) {
            endUtterance();
            ps_start_utt(ps);
        } else if (inUtterance && decoded - lastPartialAt >= kPartialEvery) {
            lastPartialAt = decoded;
            const QString text = hypothesis(ps);
            if (!text.isEmpty() && text != lastPartial) {
                lastPartial = text;
                // The first word's place rarely moves once found: look it
                // up once per utterance, the final settles it.
                if (partialStart < 0)
                    partialStart = firstWordStart(ps, utteranceStart, decoded);
                postResult(shared, text, partialStart, false);
            }
        }
    };

    while (!shared->cancelled.load() && error.isEmpty()) {
        AudioBuffer buffer;
        const SpeechInput::Read read = shared->input->read(buffer, 50);
        if (read == SpeechInput::Read::ended)
            break;
        if (read == SpeechInput::Read::empty)
            continue;
        if (buffer.format.sampleRate != kModelRate) {
            if (!warnedRate)
                AppLog::write("ERROR", "speech",
                              QStringLiteral("dropping %1 Hz audio: the model wants %2 Hz")
                                  .arg(buffer.format.sampleRate)
                                  .arg(kModelRate));
            warnedRate = true;
            continue;
        }
        toPcm(buffer, pcm);
        pending.insert(pending.end(), pcm.begin(), pcm.end());
        size_t at = 0;
        for (; pending.size() - at >= size_t(kChunk) && !shared->cancelled.load() && error.isEmpty(); at += kChunk)
            decodeChunk(pending.data() + at, kChunk);
        pending.erase(pending.begin(), pending.begin() + qint64(at));
    }
    // What is left of the last block once the input has ended.
    if (!pending.empty() && !shared->cancelled.load() && error.isEmpty())
        decodeChunk(pending.data(), qint64(pending.size()));

    if (!shared->cancelled.load()) {
        if (inUtterance)
            endUtterance();
        else
            ps_end_utt(ps);
        postEnded(shared, error);
    } else {
        ps_end_utt(ps);  // the next analyzer starts an utterance of its own
    }
    // A decoder that failed is not trusted with the next recording.
    if (!error.isEmpty())
        decoder.reset();
    if (shelf)
        Shelf::giveBack(shelf, model, std::move(decoder));
}

} // namespace

PocketSphinxAnalyzer::PocketSphinxAnalyzer(PocketSphinxEngine::Model model,
                                           std::shared_ptr<PocketSphinxEngine::Shelf> shelf)
    : model_(std::move(model)), shelf_(std::move(shelf)), shared_(std::make_shared<Shared>())
{
}

PocketSphinxAnalyzer::~PocketSphinxAnalyzer()
{
    // The worker owns its decoder and ends by itself once told to stop.
    cancelAndFinishNow();
}

void PocketSphinxAnalyzer::start(std::shared_ptr<SpeechInput> input, Events events,
                                 std::function<void(const QString &error)> started)
{
    shared_->input = std::move(input);
    shared_->events = std::move(events);
    shared_->started = std::move(started);
    addWorker(shared_);
    std::thread(runWorker, shared_, model_, shelf_).detach();
}

void PocketSphinxAnalyzer::finalizeAndFinish()
{
    if (shared_->input)
        shared_->input->finish();
}

void PocketSphinxAnalyzer::cancelAndFinishNow()
{
    shared_->cancelled.store(true);
    // The start action may hold this analyzer (the live transcriber's does);
    // kept in the shared state it would keep both alive for good.
    shared_->started = nullptr;
    if (shared_->input)
        shared_->input->finish();  // wakes a worker waiting for audio
}
