// Null sound device: state only, no output.
#include "platform/backend/null/null_audio_device.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace qv {

// Simulates playback as plain state: each voice holds a buffer id, parameters and a cursor, and
// update() moves the cursors so that sounds end or loop by clip length. play() restarts a voice
// and records the start in a ring that recent_start() reads backwards. The global pause is a
// separate flag that freezes update() and silences audible() while voice states stay as they are,
// so nothing has to be restored afterwards.
NullAudioDevice::NullAudioDevice(int voices) : voices_(size_t(voices)) { buffers_.reserve(128); }

AudioBufferId NullAudioDevice::upload(const AudioClip& clip) {
    buffers_.push_back({clip.name(), clip.length()});
    // The id is the index plus one, so the first clip gets 1 and the lookups subtract one again.
    return AudioBufferId(buffers_.size());
}

void NullAudioDevice::play(int voice, AudioBufferId buffer, const VoiceParams& p) {
    assert(voice >= 0 && voice < voice_count());
    Voice& v = voices_[size_t(voice)];
    v.buffer = buffer;
    v.params = p;
    v.cursor = 0.0f;
    v.state = buffer == kNoAudioBuffer ? VoiceState::kStopped : VoiceState::kPlaying;
    // The oldest start is overwritten once the ring is full: start 256, counted from 0, lands in
    // slot 0.
    starts_[starts_total_ % kHistory] = {voice, buffer, p};
    ++starts_total_;
}

void NullAudioDevice::stop(int voice) {
    Voice& v = voices_[size_t(voice)];
    v.state = VoiceState::kStopped;
    v.cursor = 0.0f;
}

void NullAudioDevice::pause(int voice) {
    Voice& v = voices_[size_t(voice)];
    if (v.state == VoiceState::kPlaying) v.state = VoiceState::kPaused;
}

void NullAudioDevice::resume(int voice) {
    Voice& v = voices_[size_t(voice)];
    if (v.state == VoiceState::kPaused) v.state = VoiceState::kPlaying;
}

void NullAudioDevice::set_params(int voice, const VoiceParams& p) { voices_[size_t(voice)].params = p; }

void NullAudioDevice::update(float dt) {
    if (paused_all_ || dt <= 0.0f) return;
    for (Voice& v : voices_) {
        if (v.state != VoiceState::kPlaying) continue;
        float len = buffer_length(v.buffer);
        // A negative pitch counts as zero, so the cursor never runs backwards.
        v.cursor += dt * std::max(v.params.pitch, 0.0f);
        if (v.cursor < len) continue;
        if (v.params.loop && len > 0.0f) {
            // Keeps the overshoot: a 2 s clip that reaches 2.25 s goes on at 0.25 s. A zero length
            // takes the other branch, because fmod by zero gives NaN.
            v.cursor = std::fmod(v.cursor, len);
        } else {
            v.state = VoiceState::kStopped;
            v.cursor = 0.0f;
        }
    }
}

const std::string& NullAudioDevice::buffer_name(AudioBufferId id) const {
    static const std::string none;
    if (id == kNoAudioBuffer || id > buffers_.size()) return none;
    return buffers_[id - 1].name;
}

float NullAudioDevice::buffer_length(AudioBufferId id) const {
    if (id == kNoAudioBuffer || id > buffers_.size()) return 0.0f;
    return buffers_[id - 1].length;
}

bool NullAudioDevice::audible(int voice) const {
    return !paused_all_ && voices_[size_t(voice)].state == VoiceState::kPlaying;
}

float NullAudioDevice::heard_gain(int voice) const {
    if (!audible(voice)) return 0.0f;
    return effective_gain(listener_, voices_[size_t(voice)].params);
}

int NullAudioDevice::playing_count() const {
    int n = 0;
    for (const Voice& v : voices_) n += v.state == VoiceState::kPlaying;
    return n;
}

const NullAudioDevice::Start& NullAudioDevice::recent_start(size_t i) const {
    assert(i < starts_total_ && i < kHistory);
    // After 258 starts, i = 0 reads slot 257 % 256 = 1, the last one written.
    return starts_[(starts_total_ - 1 - i) % kHistory];
}

}  // namespace qv
