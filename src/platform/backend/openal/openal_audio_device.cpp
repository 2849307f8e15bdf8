// OpenAL Soft device. Positions are turned into listener space here (sources are
// listener-relative, distance model off) so the spatial blend and attenuation match the
// null device exactly; OpenAL only pans, and AL_SOURCE_RADIUS widens a voice towards 2D.
#include "platform/backend/openal/openal_audio_device.h"

#include "platform/backend/openal/al_ext.h"

#include <algorithm>
#include <cassert>

namespace qv {

namespace {

// Plays voices through a fixed set of OpenAL sources and keeps the game's view of each voice next
// to its source. open() sets up device, context and sources in that order, and the destructor
// takes them down in reverse. set_params() and set_listener() only note a change, which update()
// sends on through apply(); play() applies at once. The global pause is layered on top with the
// held flag: a held voice still counts as playing for the game although its source is not running.
ALCdevice* dev(void* p) { return static_cast<ALCdevice*>(p); }

}  // namespace

// Each failure after the object is made lets it go, and its destructor releases what it already
// holds. That is why device and context are stored in it as soon as they exist.
std::unique_ptr<OpenAlAudioDevice> OpenAlAudioDevice::open(const Options& o, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::unique_ptr<OpenAlAudioDevice>();
    };
    std::unique_ptr<OpenAlAudioDevice> d(new OpenAlAudioDevice());
    d->loopback_ = o.loopback;
    ALCdevice* device = nullptr;
    std::vector<ALCint> attrs;
    if (o.loopback) {
        // Asked of the null device, because the loopback device can only be opened with the
        // functions looked up here.
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
            return fail("OpenAL has no ALC_SOFT_loopback");
        auto open_loop = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        d->render_fn_ = reinterpret_cast<void (*)()>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open_loop || !supported || !d->render_fn_) return fail("OpenAL loopback functions missing");
        device = open_loop(nullptr);
        if (!device) return fail("OpenAL loopback device did not open");
        d->device_ = device;
        if (!supported(device, o.loopback_rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT))
            return fail("OpenAL loopback cannot render stereo float");
        // A loopback device has no hardware to take a format from, so the context must be told
        // channels, sample type and rate.
        attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                 ALC_FREQUENCY, o.loopback_rate};
    } else {
        device = alcOpenDevice(nullptr);
        if (!device) return fail("no sound device opened");
        d->device_ = device;
    }
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) {
        // Plain stereo panning on every machine, whatever the user's config says.
        attrs.push_back(ALC_HRTF_SOFT);
        attrs.push_back(ALC_FALSE);
    }
    // The list is made of pairs closed by a zero; without it alcCreateContext would read past the
    // end of the vector.
    attrs.push_back(0);
    ALCcontext* ctx = alcCreateContext(device, attrs.data());
    if (!ctx) return fail("OpenAL context could not be made");
    d->context_ = ctx;
    if (!alcMakeContextCurrent(ctx)) return fail("OpenAL context could not be made current");
    ALCint rate = 0;
    // Reads back the rate in use, which may differ from the one asked for.
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    d->rate_ = rate;
    d->has_radius_ = alIsExtensionPresent("AL_EXT_SOURCE_RADIUS");
    alDistanceModel(AL_NONE);
    // Drops any error left by the setup, so the first check in the loop reports on alGenSources
    // alone.
    alGetError();

    d->voices_.resize(size_t(std::max(1, o.voices)));
    for (Voice& v : d->voices_) {
        ALuint s = 0;
        alGenSources(1, &s);
        // Running out of sources only shrinks the pool: if the 33rd request fails, &v is 32 places
        // past data() and 32 voices remain. The loop must end right after the resize, since v no
        // longer refers to a live element.
        if (alGetError() != AL_NO_ERROR) {
            d->voices_.resize(size_t(&v - d->voices_.data()));
            break;
        }
        v.source = s;
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
    }
    if (d->voices_.empty()) return fail("OpenAL gave no sources");
    d->buffers_.reserve(128);
    return d;
}

OpenAlAudioDevice::~OpenAlAudioDevice() {
    if (context_) {
        // AL calls act on the current context, so this one is made current before its objects are
        // deleted.
        alcMakeContextCurrent(static_cast<ALCcontext*>(context_));
        for (Voice& v : voices_) {
            if (!v.source) continue;
            alSourceStop(v.source);
            // OpenAL refuses to delete a buffer that is still attached to a source, so the sources
            // let go of theirs first.
            alSourcei(v.source, AL_BUFFER, 0);
            alDeleteSources(1, &v.source);
        }
        if (!buffers_.empty()) alDeleteBuffers(ALsizei(buffers_.size()), buffers_.data());
        // The context is released before it is destroyed, and the device is closed last because it
        // cannot close while it still has a context.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_) alcCloseDevice(dev(device_));
}

AudioBufferId OpenAlAudioDevice::upload(const AudioClip& clip) {
    std::vector<int16_t> pcm;
    clip.to_int16(pcm);
    ALuint b = 0;
    alGenBuffers(1, &b);
    ALenum fmt = clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(b, fmt, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)), clip.sample_rate());
    // This one check covers both making and filling the buffer. A failed clip adds no entry, so an
    // id stays the index in buffers_ plus one.
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &b);
        return kNoAudioBuffer;
    }
    buffers_.push_back(b);
    return AudioBufferId(buffers_.size());
}

void OpenAlAudioDevice::apply(Voice& v) {
    const VoiceParams& p = v.params;
    const SpatialMix m = spatial_mix(listener_, p);
    const float gain = effective_gain(listener_, p);
    alSourcef(v.source, AL_GAIN, gain);
    // AL_PITCH must be above zero, so a pitch of 0 or less is sent as 0.01.
    alSourcef(v.source, AL_PITCH, std::clamp(p.pitch, 0.01f, 100.0f));
    alSourcei(v.source, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
    // AL looks down -z; the game's forward is +z.
    alSource3f(v.source, AL_POSITION, m.direction.x, m.direction.y, -m.direction.z);
    // A blend of 1 gives radius 0, a point; 0.25 gives 0.75, and 0 gives the full radius of 1.
    if (has_radius_) alSourcef(v.source, AL_SOURCE_RADIUS, 1.0f - clamp01(p.spatial_blend));
    v.dirty = false;
}

void OpenAlAudioDevice::play(int voice, AudioBufferId buffer, const VoiceParams& p) {
    Voice& v = voices_[size_t(voice)];
    // OpenAL rejects a new buffer on a playing or paused source, so the old sound is stopped
    // first.
    alSourceStop(v.source);
    v.params = p;
    v.held = false;
    if (buffer == kNoAudioBuffer || buffer > buffers_.size()) {
        v.state = VoiceState::kStopped;
        return;
    }
    alSourcei(v.source, AL_BUFFER, ALint(buffers_[buffer - 1]));
    apply(v);
    v.state = VoiceState::kPlaying;
    if (paused_all_) {
        v.held = true;  // starts on resume, from its beginning
    } else {
        alSourcePlay(v.source);
    }
}

void OpenAlAudioDevice::stop(int voice) {
    Voice& v = voices_[size_t(voice)];
    alSourceStop(v.source);
    v.state = VoiceState::kStopped;
    v.held = false;
}

void OpenAlAudioDevice::pause(int voice) {
    Voice& v = voices_[size_t(voice)];
    // Without this, a sound that had already ended would be marked paused, and resume() would play
    // it again from the start.
    refresh_state(v);
    if (v.state != VoiceState::kPlaying) return;
    // A held source is not running, so only the flags change. Clearing held keeps the end of the
    // global pause from starting a voice that the game has paused itself.
    if (!v.held) alSourcePause(v.source);
    v.held = false;
    v.state = VoiceState::kPaused;
}

void OpenAlAudioDevice::resume(int voice) {
    Voice& v = voices_[size_t(voice)];
    if (v.state != VoiceState::kPaused) return;
    v.state = VoiceState::kPlaying;
    // During the global pause the voice only becomes playing and held; set_paused_all(false)
    // starts its source later.
    if (paused_all_) {
        v.held = true;
    } else {
        alSourcePlay(v.source);
    }
}

// Nothing reports the end of a sound, so the state is polled when someone needs it. It can be
// const because voices_ is mutable.
void OpenAlAudioDevice::refresh_state(Voice& v) const {
    // Only a voice that is really running can have finished on its own.
    if (v.state != VoiceState::kPlaying || v.held) return;
    ALint st = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &st);
    if (st == AL_STOPPED || st == AL_INITIAL) v.state = VoiceState::kStopped;
}

VoiceState OpenAlAudioDevice::state(int voice) const {
    Voice& v = voices_[size_t(voice)];
    refresh_state(v);
    return v.state;
}

void OpenAlAudioDevice::set_params(int voice, const VoiceParams& p) {
    Voice& v = voices_[size_t(voice)];
    v.params = p;
    v.dirty = true;
}

void OpenAlAudioDevice::set_listener(const ListenerPose& pose) {
    // An unchanged pose is dropped here, which spares update() from applying every positional
    // voice again.
    if (pose.position == listener_.position && pose.rotation == listener_.rotation) return;
    listener_ = pose;
    listener_moved_ = true;
}

void OpenAlAudioDevice::set_paused_all(bool paused) {
    if (paused == paused_all_) return;
    paused_all_ = paused;
    for (Voice& v : voices_) {
        if (paused) {
            refresh_state(v);
            // Voices that the game paused are left out, so they stay paused when the global pause
            // ends.
            if (v.state == VoiceState::kPlaying && !v.held) {
                alSourcePause(v.source);
                v.held = true;
            }
        } else if (v.held) {
            // Continues a paused source where it was, and starts one that play() left waiting from
            // its beginning.
            alSourcePlay(v.source);
            v.held = false;
        }
    }
}

void OpenAlAudioDevice::update(float) {
    for (Voice& v : voices_) {
        if (v.state == VoiceState::kStopped) continue;
        // A listener move changes every positional voice's direction and attenuation.
        if (v.dirty || (listener_moved_ && v.params.spatial_blend > 0.0f)) apply(v);
    }
    // Cleared only after the loop, because every voice has to see the move.
    listener_moved_ = false;
}

bool OpenAlAudioDevice::render(float* out, int frames) {
    if (!loopback_ || !render_fn_) return false;
    // Sends pending parameters and listener moves first, so the samples mixed next already reflect
    // them.
    update(0.0f);
    reinterpret_cast<LPALCRENDERSAMPLESSOFT>(render_fn_)(dev(device_), out, frames);
    return true;
}

}  // namespace qv
