// OpenAL Soft sound device: a fixed pool of AL sources as voices, clips as AL buffers.
// open() fails cleanly (nullptr and a reason) when no device opens; the app falls back to null.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"

namespace qv {

class OpenAlAudioDevice final : public AudioDevice {
public:
    struct Options {
        int voices = 48;
        // Mix into memory with ALC_SOFT_loopback instead of a sound card (tests, capture).
        bool loopback = false;
        int loopback_rate = 44100;
    };
    static std::unique_ptr<OpenAlAudioDevice> open(const Options& options, std::string* error);
    ~OpenAlAudioDevice() override;
    OpenAlAudioDevice(const OpenAlAudioDevice&) = delete;
    OpenAlAudioDevice& operator=(const OpenAlAudioDevice&) = delete;

    const char* name() const override { return loopback_ ? "openal-loopback" : "openal"; }
    AudioBufferId upload(const AudioClip& clip) override;
    int voice_count() const override { return int(voices_.size()); }
    void play(int voice, AudioBufferId buffer, const VoiceParams& p) override;
    void stop(int voice) override;
    void pause(int voice) override;
    void resume(int voice) override;
    VoiceState state(int voice) const override;
    void set_params(int voice, const VoiceParams& p) override;
    void set_listener(const ListenerPose& pose) override;
    void set_paused_all(bool paused) override;
    bool paused_all() const override { return paused_all_; }
    void update(float dt) override;

    // Loopback only: mixes `frames` stereo frames of float samples into `out` (2 * frames).
    bool render(float* out, int frames);
    int output_rate() const { return rate_; }

private:
    struct Voice {
        unsigned source = 0;
        VoiceState state = VoiceState::kStopped;  // as the game sees it
        bool held = false;                        // should sound, held by the global pause
        bool dirty = false;
        VoiceParams params;
    };
    OpenAlAudioDevice() = default;
    void apply(Voice& v);
    void refresh_state(Voice& v) const;

    void* device_ = nullptr;   // ALCdevice*
    void* context_ = nullptr;  // ALCcontext*
    void (*render_fn_)() = nullptr;  // alcRenderSamplesSOFT
    mutable std::vector<Voice> voices_;
    std::vector<unsigned> buffers_;
    ListenerPose listener_;
    bool listener_moved_ = false;
    bool paused_all_ = false;
    bool loopback_ = false;
    bool has_radius_ = false;
    int rate_ = 0;
};

}  // namespace qv
