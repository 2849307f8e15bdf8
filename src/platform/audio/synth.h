// Sound synthesis kit: oscillators, seeded noise, envelopes, filters, FM and pitch sweeps,
// rendered into float buffers. Deterministic: the same recipe gives the same samples.
// Runs at load time only; nothing here belongs in a per-frame path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace qv::synth {

enum class Wave : uint8_t { kSine, kSquare, kSaw, kTriangle, kNoise };

// xorshift32 with a fixed mixing of the seed: same seed, same noise on every machine.
class Rng {
public:
    explicit Rng(uint32_t seed);
    uint32_t next();
    float unit();     // [0, 1)
    float bipolar();  // [-1, 1)
    float range(float a, float b) { return a + (b - a) * unit(); }

private:
    uint32_t s_;
};

// Amplitude over a note held for `gate` seconds, then released.
// kAdsr: linear attack, decay to sustain, hold, linear release.
// kExp: linear attack, then exponential decay with time constant `decay`; release after gate.
struct Envelope {
    enum class Kind : uint8_t { kAdsr, kExp };
    Kind kind = Kind::kAdsr;
    float attack = 0.003f;
    float decay = 0.1f;
    float sustain = 1.0f;
    float release = 0.02f;

    static Envelope adsr(float a, float d, float s, float r) { return {Kind::kAdsr, a, d, s, r}; }
    static Envelope exp(float a, float tau, float r = 0.02f) { return {Kind::kExp, a, tau, 0, r}; }

    float at(float t, float gate) const;
    // How long a note of this gate sounds, end of release included.
    float length(float gate) const;
};

enum class FilterType : uint8_t { kNone, kLowPass, kHighPass, kBandPass, kOnePoleLow, kOnePoleHigh };

// A filter setting; the cutoff may glide (exponentially) to cutoff_end over the gate.
struct Filter {
    FilterType type = FilterType::kNone;
    float cutoff = 1000.0f;
    float cutoff_end = 0.0f;  // 0 = fixed
    float q = 0.707f;
};

struct OnePole {
    float a = 0, z = 0;
    void set(float hz, float rate);
    float low(float x) { return z += a * (x - z); }
    float high(float x) { return x - low(x); }
};

// RBJ biquad, direct form II transposed.
struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    void set(FilterType type, float hz, float q, float rate);
    float process(float x) {
        float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// One synthesized voice: oscillator + sweep + FM + vibrato + tremolo + filter + envelope.
struct Tone {
    Wave wave = Wave::kSine;
    float freq = 440.0f;       // Hz; for noise the sample-and-hold rate (0 = white noise)
    float freq_end = 0.0f;     // sweep target in Hz; 0 = no sweep
    float sweep_time = 0.0f;   // seconds the sweep takes; 0 = the whole gate
    bool sweep_exp = true;     // exponential (even in pitch) or linear in Hz
    float duty = 0.5f;         // square duty cycle
    float fm_ratio = 0.0f;     // sine modulator at freq * ratio; 0 = no FM
    float fm_index = 0.0f;     // phase deviation in radians at the start...
    float fm_index_end = -1;   // ...and at the end of the gate (< 0: constant)
    float vibrato_hz = 0.0f;
    float vibrato_semis = 0.0f;
    float trem_hz = 0.0f;      // amplitude modulation rate
    float trem_depth = 0.0f;   // 0..1
    float start = 0.0f;        // seconds into the buffer
    float gate = 0.2f;         // seconds held; sweeps and FM glides run over it
    float gain = 1.0f;
    float pan = 0.0f;          // -1 left .. 1 right (stereo buffers)
    float phase = 0.0f;        // start phase in cycles
    uint32_t seed = 1;         // noise seed
    Envelope env;
    Filter filter;
};

// Float samples being built. With `wrap`, writes past the end land at the start, which
// makes note tails of a loop spill into its beginning: the loop is seamless by construction.
struct Buffer {
    int rate = 44100;
    int channels = 1;
    bool wrap = false;
    std::vector<float> data;

    Buffer() = default;
    Buffer(int sample_rate, int channel_count, float seconds, bool wrap_around = false);
    static Buffer frames_long(int sample_rate, int channel_count, size_t frames, bool wrap_around);
    size_t frames() const { return data.size() / size_t(channels); }
    float seconds() const { return float(double(frames()) / rate); }
};

float midi_hz(float note);

// [SECTION] Rendering.
void render(Buffer& out, const Tone& tone);
// Mixes src into dst at `at` seconds, scaled.
void mix(Buffer& dst, const Buffer& src, float at = 0.0f, float gain = 1.0f);

// [SECTION] Whole-buffer processing.
void apply_filter(Buffer& b, FilterType type, float hz, float q = 0.707f);
// Feed-forward echo taps (delay, delay*2, ...), each `decay` times the one before;
// wraps around in a wrapping buffer so loops stay seamless.
void echo(Buffer& b, float delay_s, float decay, int taps);
// Smooth saturation with unity gain for small signals.
void saturate(Buffer& b, float drive);
// Linear fades at both ends so a clip starts and stops at zero.
void fade_edges(Buffer& b, float in_s, float out_s);
// Turns a buffer rendered `xfade_s` longer than the loop into a seamless loop:
// the extra tail is faded into the start, then cut off.
void make_loop(Buffer& b, float xfade_s);
// Scales to the target loudness (RMS of the louder windows) without passing max_peak.
void normalize(Buffer& b, float target_rms, float max_peak);

// Level figures for tests and the export tool.
float peak(const Buffer& b);
float active_rms(const Buffer& b);
float active_rms(const AudioClip& c);

AudioClip to_clip(std::string name, Buffer&& b);

}  // namespace qv::synth
