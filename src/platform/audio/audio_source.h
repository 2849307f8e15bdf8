// AudioSource: a sound on a scene object. play() runs its clip on one voice; one-shots
// overlap on further voices. Its voices stop when the object is deactivated or destroyed;
// on an object that survives scene loads they play on through the load.
#pragma once

#include <array>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_system.h"
#include "platform/core/component.h"

namespace qv {

class AudioSource : public Component {
public:
    static constexpr int kMaxOneShots = 8;  // a ninth replaces the oldest of this source

    AudioSource() = default;
    // A copy takes the settings; it plays nothing until told.
    AudioSource(const AudioSource& o);
    ~AudioSource() override;

    // [SECTION] Settings (scene data). Changes reach sounding voices at the next audio update;
    // volume, pitch and placement apply to this source's one-shots as well.
    const AudioClip* clip() const { return clip_; }
    void set_clip(const AudioClip* c) { clip_ = c; }
    bool loop() const { return loop_; }
    void set_loop(bool on) { loop_ = on; }
    float volume() const { return volume_; }
    void set_volume(float v) { volume_ = v < 0 ? 0 : (v > 1 ? 1 : v); }
    float pitch() const { return pitch_; }
    void set_pitch(float p) { pitch_ = p; }
    // 0 = plain 2D, 1 = fully positional.
    float spatial_blend() const { return spatial_blend_; }
    void set_spatial_blend(float b) { spatial_blend_ = b < 0 ? 0 : (b > 1 ? 1 : b); }
    float min_distance() const { return min_distance_; }
    float max_distance() const { return max_distance_; }
    void set_distances(float min_d, float max_d) {
        min_distance_ = min_d;
        max_distance_ = max_d;
    }
    // Starts the clip each time the source becomes active.
    bool play_on_awake() const { return play_on_awake_; }
    void set_play_on_awake(bool on) { play_on_awake_ = on; }

    // [SECTION] Playing. A source that is not active and enabled ignores these.
    // The clip from its start, replacing what play() started before.
    void play();
    // The clip and every one-shot of this source.
    void stop();
    void pause();
    void unpause();
    // The clip started by play() is sounding (not paused, not finished).
    bool is_playing() const;
    bool is_paused() const;
    // `c` once, over whatever this source already plays.
    void play_one_shot(const AudioClip& c, float volume_scale = 1.0f);
    int one_shots_playing() const;

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

private:
    const AudioClip* clip_ = nullptr;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    float spatial_blend_ = 0.0f;
    float min_distance_ = 1.0f;
    float max_distance_ = 500.0f;
    bool loop_ = false;
    bool play_on_awake_ = false;
    bool paused_ = false;
    VoiceRef main_;
    std::array<VoiceRef, kMaxOneShots> shots_{};
};

}  // namespace qv
