// The sound device as the audio system sees it: clips uploaded as buffers, a fixed set of
// voices, one listener and a global pause. Backends implement it; nothing here names OpenAL.
#pragma once

#include <cstdint>

#include "platform/audio/audio_clip.h"
#include "platform/core/math.h"

namespace qv {

using AudioBufferId = uint32_t;  // 0 = none
inline constexpr AudioBufferId kNoAudioBuffer = 0;

enum class VoiceState : uint8_t { kStopped, kPlaying, kPaused };

// How one voice sounds. Distances in world units.
struct VoiceParams {
    bool loop = false;
    float gain = 1.0f;           // linear, before distance attenuation
    float pitch = 1.0f;          // playback rate; near 0 holds the voice silent
    Vec3 position{};             // world position
    float spatial_blend = 0.0f;  // 0 = plain 2D, 1 = fully positional
    float min_distance = 1.0f;   // full volume up to here
    float max_distance = 500.0f; // attenuation stops growing past here
};

struct ListenerPose {
    Vec3 position{};
    Quat rotation{};
};

// What a voice amounts to for the listener: its gain after distance attenuation, and its
// direction in listener space (x right, y up, z forward) scaled by the spatial blend.
struct SpatialMix {
    float gain = 1.0f;
    Vec3 direction{};
};
// Inverse-distance attenuation clamped to [min, max], blended with plain 2D by spatial_blend.
SpatialMix spatial_mix(const ListenerPose& listener, const VoiceParams& p);
// Gain the device applies: params.gain times attenuation, zero while the pitch is ~0.
float effective_gain(const ListenerPose& listener, const VoiceParams& p);

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual const char* name() const = 0;

    // Load time: the clip's samples become a device buffer.
    virtual AudioBufferId upload(const AudioClip& clip) = 0;
    virtual int voice_count() const = 0;

    // Starts `buffer` from its beginning on `voice`, replacing whatever it played.
    // Under the global pause the voice starts held and sounds on resume.
    virtual void play(int voice, AudioBufferId buffer, const VoiceParams& p) = 0;
    virtual void stop(int voice) = 0;
    virtual void pause(int voice) = 0;
    virtual void resume(int voice) = 0;
    // A one-shot that reached its end is kStopped. The global pause does not change it.
    virtual VoiceState state(int voice) const = 0;
    // Gain, pitch, loop, position and spatial settings of a sounding voice.
    virtual void set_params(int voice, const VoiceParams& p) = 0;

    virtual void set_listener(const ListenerPose& pose) = 0;
    // Holds every voice (and any started meanwhile) until switched off again.
    virtual void set_paused_all(bool paused) = 0;
    virtual bool paused_all() const = 0;

    // Once per frame after the voices' settings: commits them. `dt` is unscaled seconds.
    virtual void update(float dt) = 0;
};

}  // namespace qv
