#pragma once
#include "speech/sound_server.h"

#include <memory>

// The PulseAudio client backend: one context on a threaded main loop. The
// connection is made on first use and made again after the server went away.
class PulseSoundServer : public SoundServer
{
public:
    explicit PulseSoundServer(const QString &clientName = QStringLiteral("Corvalint Bar"));
    ~PulseSoundServer() override;

    bool available() override;
    std::vector<SoundSource> sources() override;
    std::vector<SoundSink> sinks() override;
    std::optional<QString> defaultSourceName() override;
    std::optional<QString> defaultSinkName() override;
    std::unique_ptr<CaptureStream> openCapture(const CaptureRequest &request, CaptureFailure *failure) override;
    std::unique_ptr<PlaybackStream> openPlayback(const PlaybackRequest &request, QString *error) override;
    int subscribe(std::function<void(ServerEvent)> listener) override;
    void unsubscribe(int token) override;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};
