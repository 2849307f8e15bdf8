// Audio system: voice pool over the device, per-frame placement, trace of sound starts.
#include "platform/audio/audio_system.h"

#include <cassert>
#include <cstring>

#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/core/trace.h"

namespace qv {

namespace {

// Shares the device's fixed set of voices among the sources. start() uploads the clip if needed,
// takes a slot through acquire() and returns a VoiceRef made of the slot's index and generation.
// Later calls check that ref with live(), so one whose voice was released or taken over has no
// effect. update() releases voices that have finished, sends changed settings to the device, then
// passes on the listener pose and commits the frame. Sources reach the system through g_audio,
// which the constructor sets and the destructor clears.
AudioSystem* g_audio = nullptr;

// Exact comparison is enough, since it only decides whether the device needs to hear about a
// change.
bool same(const VoiceParams& a, const VoiceParams& b) {
    return a.loop == b.loop && a.gain == b.gain && a.pitch == b.pitch && a.position == b.position &&
           a.spatial_blend == b.spatial_blend && a.min_distance == b.min_distance &&
           a.max_distance == b.max_distance;
}

// "a/b/c" into a fixed buffer: the trace must not allocate.
std::string_view object_path(const GameObject& obj, char* buf, size_t cap) {
    const std::string* names[32];
    int depth = 0;
    for (const Transform* t = &obj.transform(); t && depth < 32; t = t->parent())
        names[depth++] = &t->game_object().name();
    size_t len = 0;
    for (int i = depth - 1; i >= 0; --i) {
        const std::string& n = *names[i];
        size_t take = std::min(n.size(), cap - 1 - len);
        std::memcpy(buf + len, n.data(), take);
        len += take;
        if (i > 0 && len + 1 < cap) buf[len++] = '/';
    }
    // No terminator is written, so the text is valid only through the view's length.
    return {buf, len};
}

}  // namespace

AudioSystem::AudioSystem(std::unique_ptr<AudioDevice> device) : device_(std::move(device)) {
    assert(device_);
    assert(!g_audio && "one audio system at a time");
    g_audio = this;
    slots_.resize(size_t(device_->voice_count()));
    // The free list never holds more than one entry per voice, so after this release() doesn't
    // allocate.
    free_.reserve(slots_.size());
    // Filled from high to low because acquire() takes from the back: with 4 voices the list is 3,
    // 2, 1, 0 and voice 0 goes out first.
    for (int i = int(slots_.size()) - 1; i >= 0; --i) free_.push_back(int16_t(i));
}

AudioSystem::~AudioSystem() {
    for (int i = 0; i < int(slots_.size()); ++i)
        if (slots_[size_t(i)].owner) device_->stop(i);
    if (g_audio == this) g_audio = nullptr;
}

AudioSystem* AudioSystem::find() { return g_audio; }

AudioSystem& AudioSystem::current() {
    assert(g_audio);
    return *g_audio;
}

void AudioSystem::upload(const AudioClip& clip) {
    // The buffer id is kept on the clip itself, so later starts of the same clip skip the upload.
    if (clip.device_buffer() == kNoAudioBuffer && !clip.empty())
        clip.set_device_buffer(device_->upload(clip));
}

int AudioSystem::acquire() {
    if (!free_.empty()) {
        int v = free_.back();
        free_.pop_back();
        return v;
    }
    // All voices busy: take the oldest one-shot, or failing that the oldest voice.
    int best = -1;
    // The first pass looks only at one-shots, the second at all voices. With a looping clip
    // started as 1 and one-shots as 5 and 3, voice 3 is taken although 1 is older.
    for (int pass = 0; pass < 2 && best < 0; ++pass) {
        for (int i = 0; i < int(slots_.size()); ++i) {
            const Slot& s = slots_[size_t(i)];
            if (pass == 0 && !s.one_shot) continue;
            if (best < 0 || s.seq < slots_[size_t(best)].seq) best = i;
        }
    }
    device_->stop(best);
    Slot& s = slots_[size_t(best)];
    s.owner = nullptr;
    s.clip = nullptr;
    // The previous holder's ref goes stale here. The voice is not put on the free list because the
    // caller uses it at once.
    ++s.gen;
    ++steals_;
    return best;
}

void AudioSystem::release(int voice) {
    Slot& s = slots_[size_t(voice)];
    s.owner = nullptr;
    s.clip = nullptr;
    ++s.gen;
    free_.push_back(int16_t(voice));
}

VoiceParams AudioSystem::params_for(const Slot& s) const {
    const AudioSource& src = *s.owner;
    VoiceParams p;
    // One-shots ignore the source's loop setting, as they would otherwise never end and give back
    // their voice.
    p.loop = !s.one_shot && src.loop();
    p.gain = src.volume() * s.scale;
    p.pitch = src.pitch();
    p.spatial_blend = src.spatial_blend();
    p.min_distance = src.min_distance();
    p.max_distance = src.max_distance();
    // A plain 2D voice keeps the default position, so moving its object does not count as a change
    // in update().
    if (p.spatial_blend > 0.0f) p.position = src.transform().position();
    return p;
}

VoiceRef AudioSystem::start(AudioSource& owner, const AudioClip& clip, bool one_shot,
                            float volume_scale) {
    upload(clip);
    // An empty clip is not uploaded, so it leaves here before acquire() could cut off another
    // sound for it.
    if (clip.device_buffer() == kNoAudioBuffer) return {};
    int v = acquire();
    Slot& s = slots_[size_t(v)];
    s.owner = &owner;
    s.clip = &clip;
    s.one_shot = one_shot;
    s.scale = volume_scale;
    // Numbers begin at 1, which leaves 0 free for voice_seq() to mean a stale ref.
    s.seq = ++seq_;
    // params_for() reads owner, one_shot and scale from the slot, so these must be set first.
    s.last = params_for(s);
    device_->play(v, clip.device_buffer(), s.last);
    ++starts_;
    trace_start(owner, clip, s.last.pitch);
    return {int16_t(v), s.gen};
}

void AudioSystem::trace_start(const AudioSource& owner, const AudioClip& clip, float pitch) const {
    Trace& t = trace();
    if (!t.enabled()) return;
    char path[256];
    JsonLine l = t.begin("sound");
    l.str("clip", clip.name()).str("obj", object_path(owner.game_object(), path, sizeof path));
    l.num("pitch", double(pitch));
    t.emit(l);
}

bool AudioSystem::live(VoiceRef r) const {
    if (r.index < 0 || size_t(r.index) >= slots_.size()) return false;
    const Slot& s = slots_[size_t(r.index)];
    // A ref to slot 2 with generation 5 fails once the slot is released, because its generation is
    // then 6.
    return s.owner && s.gen == r.gen;
}

VoiceState AudioSystem::state(VoiceRef r) const {
    if (!live(r)) return VoiceState::kStopped;
    return device_->state(r.index);
}

void AudioSystem::stop(VoiceRef r) {
    if (!live(r)) return;
    device_->stop(r.index);
    release(r.index);
}

void AudioSystem::pause(VoiceRef r) {
    if (live(r)) device_->pause(r.index);
}

void AudioSystem::resume(VoiceRef r) {
    if (live(r)) device_->resume(r.index);
}

void AudioSystem::update(float dt) {
    for (int i = 0; i < int(slots_.size()); ++i) {
        Slot& s = slots_[size_t(i)];
        if (!s.owner) continue;
        // Only a stopped voice is released; a paused one keeps its slot and still gets new
        // settings.
        if (device_->state(i) == VoiceState::kStopped) {
            release(i);
            continue;
        }
        VoiceParams p = params_for(s);
        if (!same(p, s.last)) {
            device_->set_params(i, p);
            s.last = p;
        }
    }
    // Without a listener pose_ keeps its last value, so the mix is heard from where the listener
    // last was.
    if (listener_) {
        const Transform& t = listener_->transform();
        pose_ = {t.position(), t.rotation()};
    }
    device_->set_listener(pose_);
    device_->update(dt);
}

void AudioSystem::render() {
    float dt = Engine::exists() ? Engine::current().time().unscaled_delta : 0.0f;
    update(dt);
}

void AudioSystem::dump(JsonWriter& w) {
    w.begin_object();
    w.key("device").value(device_->name());
    w.key("pausedAll").value(paused_all());
    w.key("voices").begin_array();
    for (int i = 0; i < int(slots_.size()); ++i) {
        const Slot& s = slots_[size_t(i)];
        if (!s.owner) continue;
        w.begin_object();
        w.key("clip").value(s.clip->name());
        w.key("obj").value(s.owner->game_object().path());
        w.key("pitch").value(double(s.last.pitch));
        w.key("gain").value(double(s.last.gain));
        w.key("paused").value(device_->state(i) == VoiceState::kPaused);
        w.end_object();
    }
    w.end_array();
    w.end_object();
}

}  // namespace qv
