// The engine side of sound: owns the device, hands out its voices to sources, keeps the
// listener and the global pause, and pushes positions once per frame (no allocation).
// Voices are borrowed, never owned, by sources: a finished or stolen voice is simply reused.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/core/engine.h"

namespace qv {

class AudioSource;
class AudioListener;

// A source's hold on one voice; stale once the voice ends or is taken for another sound.
struct VoiceRef {
    int16_t index = -1;
    uint16_t gen = 0;
};

class AudioSystem final : public EngineModule, public DumpSection {
public:
    explicit AudioSystem(std::unique_ptr<AudioDevice> device);
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // The running system; find() is null when there is none (tests without sound).
    static AudioSystem* find();
    static AudioSystem& current();

    AudioDevice& device() { return *device_; }
    const AudioDevice& device() const { return *device_; }

    // Load time: makes the clip a device buffer (a play of a clip not uploaded does it then).
    void upload(const AudioClip& clip);

    // The listener pause: every sound holds, whatever the time scale, until switched off.
    void set_paused_all(bool paused) { device_->set_paused_all(paused); }
    bool paused_all() const { return device_->paused_all(); }

    // The enabled listener whose pose the mix is heard from (the last one enabled wins).
    void set_listener(AudioListener* l) { listener_ = l; }
    void clear_listener(const AudioListener* l) {
        if (listener_ == l) listener_ = nullptr;
    }
    const ListenerPose& listener_pose() const { return pose_; }

    // Once per frame after animation: finished voices, source settings and positions,
    // listener pose. `dt` is unscaled seconds.
    void update(float dt);
    void render() override;

    // [SECTION] For AudioSource.
    // Starts `clip` on a free voice (or the oldest one-shot's); writes the start to the trace.
    VoiceRef start(AudioSource& owner, const AudioClip& clip, bool one_shot, float volume_scale);
    // The voice still sounds (or is paused) for this ref.
    bool live(VoiceRef r) const;
    VoiceState state(VoiceRef r) const;
    // Start order of a live voice (0 when stale); older is smaller.
    uint64_t voice_seq(VoiceRef r) const { return live(r) ? slots_[size_t(r.index)].seq : 0; }
    void stop(VoiceRef r);
    void pause(VoiceRef r);
    void resume(VoiceRef r);

    // [SECTION] Figures.
    int voice_count() const { return int(slots_.size()); }
    int voices_in_use() const { return int(slots_.size() - free_.size()); }
    uint64_t starts() const { return starts_; }
    uint64_t steals() const { return steals_; }
    // The clip a voice plays and the source it plays for (null when free).
    const AudioClip* voice_clip(int voice) const { return slots_[size_t(voice)].clip; }
    const AudioSource* voice_owner(int voice) const { return slots_[size_t(voice)].owner; }

    const char* dump_name() const override { return "audio"; }
    void dump(JsonWriter& w) override;

private:
    struct Slot {
        AudioSource* owner = nullptr;
        const AudioClip* clip = nullptr;
        uint64_t seq = 0;
        float scale = 1.0f;
        uint16_t gen = 1;
        bool one_shot = false;
        VoiceParams last;
    };
    int acquire();
    void release(int voice);
    VoiceParams params_for(const Slot& s) const;
    void trace_start(const AudioSource& owner, const AudioClip& clip, float pitch) const;

    std::unique_ptr<AudioDevice> device_;
    std::vector<Slot> slots_;
    std::vector<int16_t> free_;
    AudioListener* listener_ = nullptr;
    ListenerPose pose_;
    uint64_t seq_ = 0;
    uint64_t starts_ = 0;
    uint64_t steals_ = 0;
};

}  // namespace qv
