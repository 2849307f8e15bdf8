// AudioSource: its voices come from the audio system and go back when they end.
#include "platform/audio/audio_source.h"

namespace qv {

// Turns the play, stop and pause calls of a scene object into calls on the audio system, keeping
// only VoiceRefs: main_ for the clip and shots_ for one-shots. A ref may go stale at any time, and
// the system then ignores it. The copy leaves out the refs and paused_, so two sources never
// control the same voice.
AudioSource::AudioSource(const AudioSource& o)
    : Component(o),
      clip_(o.clip_),
      volume_(o.volume_),
      pitch_(o.pitch_),
      spatial_blend_(o.spatial_blend_),
      min_distance_(o.min_distance_),
      max_distance_(o.max_distance_),
      loop_(o.loop_),
      play_on_awake_(o.play_on_awake_) {}

// The system's slots point back at their source and read its settings on each update, so they must
// be released before it goes away.
AudioSource::~AudioSource() { stop(); }

void AudioSource::play() {
    AudioSystem* a = AudioSystem::find();
    if (!a || !clip_ || !is_active_and_enabled()) return;
    // The old voice has to stop before main_ is overwritten, or a looping clip would play on with
    // no ref left to stop it.
    a->stop(main_);
    main_ = a->start(*this, *clip_, false, 1.0f);
    paused_ = false;
}

void AudioSource::stop() {
    AudioSystem* a = AudioSystem::find();
    paused_ = false;
    if (!a) return;
    a->stop(main_);
    main_ = {};
    for (VoiceRef& r : shots_) {
        a->stop(r);
        // Clearing the refs makes a repeated stop() harmless, as when disabling is followed by
        // destruction.
        r = {};
    }
}

void AudioSource::pause() {
    AudioSystem* a = AudioSystem::find();
    if (!a) return;
    paused_ = true;
    a->pause(main_);
    for (VoiceRef r : shots_) a->pause(r);
}

void AudioSource::unpause() {
    AudioSystem* a = AudioSystem::find();
    if (!a) return;
    paused_ = false;
    a->resume(main_);
    for (VoiceRef r : shots_) a->resume(r);
}

bool AudioSource::is_playing() const {
    AudioSystem* a = AudioSystem::find();
    return a && a->state(main_) == VoiceState::kPlaying;
}

bool AudioSource::is_paused() const {
    AudioSystem* a = AudioSystem::find();
    return a && a->state(main_) == VoiceState::kPaused;
}

void AudioSource::play_one_shot(const AudioClip& c, float volume_scale) {
    AudioSystem* a = AudioSystem::find();
    if (!a || !is_active_and_enabled()) return;
    // A free slot, else this source's oldest one-shot gives way.
    VoiceRef* slot = nullptr;
    for (VoiceRef& r : shots_)
        if (!a->live(r)) {
            slot = &r;
            break;
        }
    if (!slot) {
        slot = &shots_[0];
        // Every slot is live here, so the smallest start number is the oldest: of 12, 9 and 15,
        // the 9 gives way.
        for (VoiceRef& r : shots_)
            if (a->voice_seq(r) < a->voice_seq(*slot)) slot = &r;
        a->stop(*slot);
    }
    *slot = a->start(*this, c, true, volume_scale);
}

int AudioSource::one_shots_playing() const {
    AudioSystem* a = AudioSystem::find();
    if (!a) return 0;
    int n = 0;
    for (VoiceRef r : shots_) n += a->state(r) != VoiceState::kStopped;
    return n;
}

void AudioSource::on_enable() {
    if (play_on_awake_) play();
}

void AudioSource::on_disable() { stop(); }

void AudioSource::on_destroy() { stop(); }

}  // namespace qv
