#include "speech/sound_server.h"

#include <atomic>

namespace {

// Stands in until the app hands in the real server: nothing to record from.
class NoSoundServer : public SoundServer
{
public:
    bool available() override { return false; }
    std::vector<SoundSource> sources() override { return {}; }
    std::vector<SoundSink> sinks() override { return {}; }
    std::optional<QString> defaultSourceName() override { return std::nullopt; }
    std::optional<QString> defaultSinkName() override { return std::nullopt; }
    std::unique_ptr<CaptureStream> openCapture(const CaptureRequest &, CaptureFailure *failure) override
    {
        if (failure)
            *failure = {CaptureFailure::Stage::Format, 0, QStringLiteral("no sound server")};
        return nullptr;
    }
    std::unique_ptr<PlaybackStream> openPlayback(const PlaybackRequest &, QString *error) override
    {
        if (error)
            *error = QStringLiteral("no sound server");
        return nullptr;
    }
    int subscribe(std::function<void(ServerEvent)>) override { return 0; }
    void unsubscribe(int) override {}
};

std::atomic<SoundServer *> current{nullptr};

} // namespace

SoundServer &SoundServer::shared()
{
    if (SoundServer *server = current.load())
        return *server;
    // Made on first need and never deleted, so references to it stay valid while the process
    // exits.
    static auto *none = new NoSoundServer();
    return *none;
}

void SoundServer::setShared(SoundServer *server)
{
    current.store(server);
}
