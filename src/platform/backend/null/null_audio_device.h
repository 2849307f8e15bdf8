// Null sound device: plays nothing, keeps what would be heard (which clip on which voice,
// gain, pitch, position, paused) and advances play cursors so one-shots end on time.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"

namespace qv {

class NullAudioDevice final : public AudioDevice {
public:
    struct Voice {
        AudioBufferId buffer = kNoAudioBuffer;
        VoiceState state = VoiceState::kStopped;
        VoiceParams params;
        float cursor = 0.0f;  // seconds into the clip
    };
    // One start of a sound, kept in a fixed ring of recent starts.
    struct Start {
        int voice = -1;
        AudioBufferId buffer = kNoAudioBuffer;
        VoiceParams params;
    };
    static constexpr size_t kHistory = 256;

    explicit NullAudioDevice(int voices = 64);

    const char* name() const override { return "null"; }
    AudioBufferId upload(const AudioClip& clip) override;
    int voice_count() const override { return int(voices_.size()); }
    void play(int voice, AudioBufferId buffer, const VoiceParams& p) override;
    void stop(int voice) override;
    void pause(int voice) override;
    void resume(int voice) override;
    VoiceState state(int voice) const override { return voices_[size_t(voice)].state; }
    void set_params(int voice, const VoiceParams& p) override;
    void set_listener(const ListenerPose& pose) override { listener_ = pose; }
    void set_paused_all(bool paused) override { paused_all_ = paused; }
    bool paused_all() const override { return paused_all_; }
    void update(float dt) override;

    // [SECTION] For tests.
    const Voice& voice(int i) const { return voices_[size_t(i)]; }
    const ListenerPose& listener() const { return listener_; }
    // Name of an uploaded clip ("" for kNoAudioBuffer).
    const std::string& buffer_name(AudioBufferId id) const;
    float buffer_length(AudioBufferId id) const;
    // True when the voice plays, is not paused and the global pause is off.
    bool audible(int voice) const;
    // How loud the voice reaches the listener now (0 when not audible).
    float heard_gain(int voice) const;
    int playing_count() const;
    // Starts since the device was made (the ring keeps the last kHistory).
    size_t start_count() const { return starts_total_; }
    // i = 0 is the most recent start.
    const Start& recent_start(size_t i) const;

private:
    struct Buffer {
        std::string name;
        float length = 0;
    };
    std::vector<Voice> voices_;
    std::vector<Buffer> buffers_;  // index = id - 1
    std::array<Start, kHistory> starts_{};
    size_t starts_total_ = 0;
    ListenerPose listener_;
    bool paused_all_ = false;
};

}  // namespace qv
