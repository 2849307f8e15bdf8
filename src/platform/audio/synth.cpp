// Sound synthesis kit. Control values (envelope, sweeps, filter cutoff) are computed once per
// small block and interpolated; the sine comes from a table, so a whole set renders quickly.
#include "platform/audio/synth.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace qv::synth {

namespace {

// Turns a Tone into samples and adds them to a Buffer, so repeated render() calls on one buffer
// layer up. For each short block, render() works out pitch, FM depth, cutoff and gain, runs
// oscillate() into a scratch array, filters that in place, then sums it in with a gain ramp and
// pan. Oscillator phase, noise and filter memory carry over between blocks but start fresh in each
// call. The whole-buffer passes then rework the sum in place, and their order matters: make_loop()
// shortens the buffer, and normalize() measures whatever the earlier passes left.
constexpr double kTwoPi = 6.283185307179586;
constexpr int kBlock = 16;
constexpr int kTableBits = 12;
constexpr int kTableSize = 1 << kTableBits;

// The extra last entry repeats the start of the cycle, so interpolation from index 4095 can read i
// + 1 without a wrap test.
const std::array<float, kTableSize + 1>& sine_table() {
    static const std::array<float, kTableSize + 1> table = [] {
        std::array<float, kTableSize + 1> t{};
        for (int i = 0; i <= kTableSize; ++i) t[size_t(i)] = float(std::sin(kTwoPi * i / kTableSize));
        return t;
    }();
    return table;
}

// Sine of a phase in cycles, any value.
inline float sin_cycles(const float* table, double ph) {
    // floor rather than truncation keeps negative phases right: -0.25 becomes 0.75, index 3072,
    // sine -1.
    double x = (ph - std::floor(ph)) * kTableSize;
    int i = int(x);
    float f = float(x - i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

// Band-limited step correction around a discontinuity at phase 0.
inline float poly_blep(float t, float dt) {
    // The correction is non-zero only within one sample (dt) of the edge. It climbs from 0 to 1
    // just before the edge and from -1 back to 0 just after, which rounds off a jump of height 2.
    // With dt = 0.1 and t = 0.05 it gives -0.25. At dt = 0 neither branch is taken, so nothing
    // divides by zero.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

// Audio-rate phases are 32-bit fixed point: one cycle = 2^32, wrapping for free.
constexpr double kCycle = 4294967296.0;
// The top 12 bits of a phase index the table; the 20 bits below are the interpolation fraction.
constexpr int kFracBits = 32 - kTableBits;

inline float sin_fixed(const float* table, uint32_t ph) {
    uint32_t i = ph >> kFracBits;
    float f = float(ph & ((1u << kFracBits) - 1)) * (1.0f / float(1u << kFracBits));
    return table[i] + (table[i + 1] - table[i]) * f;
}

// Only 24 bits are kept because a float holds them exactly. Converting all 32 could round up to
// 1.0 and break the [0, 1) range.
inline float unit_fixed(uint32_t ph) { return float(ph >> 8) * (1.0f / 16777216.0f); }

// Rounding can reach exactly 2^32; going through int64 lets that narrow to 0, which is the same
// phase. A phase of -0.25 becomes 0.75 of a cycle.
inline uint32_t to_fixed(double cycles) {
    return uint32_t(int64_t(std::llround((cycles - std::floor(cycles)) * kCycle)));
}

// Lives across blocks so the waves stay continuous at block edges. Because hold starts at 0, held
// noise is silent until hold_ph first wraps.
struct OscState {
    uint32_t ph = 0, mph = 0, hold_ph = 0;
    float hold = 0.0f;
};

struct BlockArgs {
    uint32_t inc, minc, duty;
    float fm_scale;  // phase deviation per unit of modulator, in fixed-point cycles
    float dt;        // inc as a fraction of a cycle
    bool fm, white;
};

// One block of raw oscillator output; the wave is a template argument so the per-sample
// loop has no switch in it.
template <Wave W>
void oscillate(float* out, size_t n, OscState& st, const BlockArgs& a, Rng& rng, const float* table) {
    for (size_t i = 0; i < n; ++i) {
        uint32_t p = st.ph;
        if (a.fm) {
            // The offset goes into p and not into st.ph, so modulation never shifts the carrier's
            // own phase count. The int64 step is needed because a negative float cannot be
            // converted straight to unsigned; narrowing then wraps it as a phase.
            p += uint32_t(int64_t(a.fm_scale * sin_fixed(table, st.mph)));
            st.mph += a.minc;
        }
        float s;
        if constexpr (W == Wave::kSine) {
            s = sin_fixed(table, p);
        } else if constexpr (W == Wave::kSquare) {
            float u = unit_fixed(p);
            // The wave rises at phase 0 and falls at duty, so one correction is added and a
            // second, shifted by duty, is subtracted. p - a.duty may wrap, which is still a valid
            // phase.
            s = u < unit_fixed(a.duty) ? 1.0f : -1.0f;
            s += poly_blep(u, a.dt);
            s -= poly_blep(unit_fixed(p - a.duty), a.dt);
        } else if constexpr (W == Wave::kSaw) {
            float u = unit_fixed(p);
            // The saw jumps down at the wrap, hence the minus sign.
            s = 2.0f * u - 1.0f - poly_blep(u, a.dt);
        } else if constexpr (W == Wave::kTriangle) {
            // A triangle has corners but no jumps, so it needs no step correction. It starts at +1
            // and reaches -1 at half a cycle.
            s = 4.0f * std::fabs(unit_fixed(p) - 0.5f) - 1.0f;
        } else {
            if (a.white) {
                s = rng.bipolar();
            } else {
                uint32_t before = st.hold_ph;
                st.hold_ph += a.inc;
                // A sum smaller than before means the counter wrapped, so a new value is drawn
                // once per cycle. This relies on inc staying under a full cycle, which render()
                // ensures.
                if (st.hold_ph < before) st.hold = rng.bipolar();
                s = st.hold;
            }
        }
        st.ph += a.inc;
        out[i] = s;
    }
}

// Halfway from 440 to 880 Hz this gives about 622 Hz when exponential and 660 Hz when linear. With
// no span at all it goes straight to freq_end.
float freq_at(const Tone& t, float time) {
    if (t.freq_end <= 0.0f) return t.freq;
    float span = t.sweep_time > 0.0f ? t.sweep_time : t.gate;
    float u = span > 0.0f ? std::clamp(time / span, 0.0f, 1.0f) : 1.0f;
    // A ratio needs a positive start, so a sweep from 0 Hz falls through to the linear formula.
    if (t.sweep_exp && t.freq > 0.0f) return t.freq * std::pow(t.freq_end / t.freq, u);
    return t.freq + (t.freq_end - t.freq) * u;
}

// Moves by equal ratios: 8000 to 500 passes 2000 halfway. With a zero span it stays at a, whereas
// freq_at() jumps to its target.
float glide(float a, float b, float time, float span) {
    if (b <= 0.0f || span <= 0.0f) return a;
    float u = std::clamp(time / span, 0.0f, 1.0f);
    return a * std::pow(b / a, u);
}

}  // namespace

// [SECTION] Rng

Rng::Rng(uint32_t seed) {
    // splitmix-style scramble so neighbouring seeds give unrelated streams; never zero.
    uint32_t z = seed * 0x9E3779B9u + 0x7F4A7C15u;
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    z ^= z >> 16;
    // xorshift maps 0 to 0, so a zero state would make every later draw 0.
    s_ = z ? z : 0x1234567u;
}

// The shift amounts and their order define the sequence; changing either changes the noise in
// every recipe that uses it.
uint32_t Rng::next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
}

float Rng::unit() { return float(next() >> 8) * (1.0f / 16777216.0f); }
float Rng::bipolar() { return unit() * 2.0f - 1.0f; }

// [SECTION] Envelope

float Envelope::at(float t, float gate) const {
    // Level while the note is held, u seconds in. It is also evaluated at the gate itself to find
    // where the release begins.
    auto held = [&](float u) {
        if (u < attack) return attack > 0.0f ? u / attack : 1.0f;
        u -= attack;
        if (kind == Kind::kExp) return std::exp(-u / std::max(decay, 1e-4f));
        if (u < decay) return 1.0f - (1.0f - sustain) * (u / decay);
        return sustain;
    };
    if (t < 0.0f) return 0.0f;
    if (t < gate) return held(t);
    float r = t - gate;
    if (r >= release) return 0.0f;
    // The release starts from the level actually reached, not from sustain. With attack 0.1 and
    // gate 0.05 the note fades from 0.5, so a short note does not jump.
    return held(gate) * (1.0f - r / release);
}

float Envelope::length(float gate) const {
    float len = gate + release;
    // exp(-6.91) is about 0.001. With no attack, decay 0.1 and a gate of 2 s, the note ends after
    // 0.691 s, which spares render() the inaudible rest.
    if (kind == Kind::kExp) len = std::min(len, attack + decay * 6.91f);  // -60 dB
    return len;
}

// [SECTION] Filters

void OnePole::set(float hz, float rate) {
    // a is the share of the remaining distance to the input covered per sample: about 0.133 for
    // 1000 Hz at 44100. At 0 Hz it is 0 and the low output stays put.
    a = 1.0f - float(std::exp(-kTwoPi * double(hz) / rate));
}

void Biquad::set(FilterType type, float hz, float q, float rate) {
    // The upper limit keeps the cutoff below half the sample rate. Only coefficients change in
    // this method; z1 and z2 are left alone so render() can move the cutoff mid-note without
    // restarting the filter.
    hz = std::clamp(hz, 10.0f, rate * 0.45f);
    double w = kTwoPi * hz / rate;
    double cw = std::cos(w), sw = std::sin(w);
    double alpha = sw / (2.0 * std::max(q, 0.05f));
    double a0 = 1.0 + alpha;
    double nb0 = 1, nb1 = 0, nb2 = 0;
    switch (type) {
        case FilterType::kLowPass:
            nb0 = (1 - cw) / 2; nb1 = 1 - cw; nb2 = (1 - cw) / 2;
            break;
        case FilterType::kHighPass:
            nb0 = (1 + cw) / 2; nb1 = -(1 + cw); nb2 = (1 + cw) / 2;
            break;
        case FilterType::kBandPass:  // 0 dB peak gain
            nb0 = alpha; nb1 = 0; nb2 = -alpha;
            break;
        default:
            // Any other type becomes a pass-through, which is how apply_filter() leaves samples
            // unchanged for kNone.
            b0 = 1; b1 = b2 = a1 = a2 = 0;
            return;
    }
    b0 = float(nb0 / a0);
    b1 = float(nb1 / a0);
    b2 = float(nb2 / a0);
    a1 = float(-2.0 * cw / a0);
    a2 = float((1.0 - alpha) / a0);
}

// [SECTION] Buffer

Buffer::Buffer(int sample_rate, int channel_count, float seconds, bool wrap_around)
    : rate(sample_rate), channels(channel_count), wrap(wrap_around) {
    // Rounding happens on frames, before multiplying by channels, so the data always holds whole
    // frames.
    size_t n = size_t(std::lround(double(seconds) * sample_rate));
    data.assign(n * size_t(channels), 0.0f);
}

Buffer Buffer::frames_long(int sample_rate, int channel_count, size_t frames, bool wrap_around) {
    Buffer b;
    b.rate = sample_rate;
    b.channels = channel_count;
    b.wrap = wrap_around;
    b.data.assign(frames * size_t(channel_count), 0.0f);
    return b;
}

// Note 69 is 440 Hz and 12 notes double it, so 81 gives 880 Hz.
float midi_hz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

// [SECTION] Rendering

void render(Buffer& out, const Tone& t) {
    const size_t total = out.frames();
    if (total == 0) return;
    const float rate = float(out.rate);
    const float* table = sine_table().data();
    long start = std::lround(double(t.start) * out.rate);
    // Rounded up so that the end of the release is not cut short.
    size_t n = size_t(std::ceil(double(t.env.length(t.gate)) * out.rate));
    if (!out.wrap) {
        if (start < 0 || start >= long(total)) return;  // recipes place tones inside their clip
        n = std::min(n, total - size_t(start));
    } else {
        start %= long(total);
        // % keeps the sign in C++: a start of -100 in 1000 frames stays -100 and becomes 900 here.
        if (start < 0) start += long(total);
    }

    Rng rng(t.seed);
    Biquad bq;
    OnePole op;
    const bool biquad = t.filter.type == FilterType::kLowPass ||
                        t.filter.type == FilterType::kHighPass ||
                        t.filter.type == FilterType::kBandPass;
    const bool onepole = t.filter.type == FilterType::kOnePoleLow ||
                         t.filter.type == FilterType::kOnePoleHigh;
    const bool op_high = t.filter.type == FilterType::kOnePoleHigh;
    const bool cutoff_moves = t.filter.cutoff_end > 0.0f;
    if (biquad) bq.set(t.filter.type, t.filter.cutoff, t.filter.q, rate);
    if (onepole) op.set(t.filter.cutoff, rate);

    float gl = 1.0f, gr = 1.0f;
    if (out.channels == 2) {
        // Equal-power pan: -1..1 maps to an angle of 0 to a quarter turn. The factor of root 2
        // makes the centre exactly unity on both sides, and a hard pan gives 1.414 on one side and
        // 0 on the other. Mono buffers ignore pan.
        float a = (std::clamp(t.pan, -1.0f, 1.0f) + 1.0f) * 0.25f * 3.14159265f;
        gl = std::cos(a) * 1.41421356f;
        gr = std::sin(a) * 1.41421356f;
    }

    OscState st;
    st.ph = to_fixed(t.phase);
    double vph = 0.0, tph = 0.0;
    BlockArgs args{};
    args.duty = to_fixed(std::clamp(t.duty, 0.01f, 0.99f));
    args.fm = t.fm_ratio > 0.0f;
    size_t w = size_t(start);
    float* data = out.data.data();
    const int ch = out.channels;
    float tmp[kBlock];

    for (size_t b0 = 0; b0 < n; b0 += kBlock) {
        const size_t bn = std::min<size_t>(kBlock, n - b0);
        const float t0 = float(b0) / rate;
        const float t1 = float(b0 + bn) / rate;
        // Pitch, FM index and cutoff are taken at the middle of the block, the fairest single
        // value for it.
        const float tm = 0.5f * (t0 + t1);

        float f = freq_at(t, tm);
        if (t.vibrato_hz > 0.0f) {
            // Vibrato is in semitones, so it multiplies: a depth of 12 swings an octave each way.
            // Its phase advances by bn, not kBlock, because the last block may be shorter.
            f *= std::exp2(t.vibrato_semis / 12.0f * sin_cycles(table, vph));
            vph += double(t.vibrato_hz) * double(bn) / rate;
        }
        float idx = t.fm_index;
        if (t.fm_index_end >= 0.0f && t.gate > 0.0f)
            idx += (t.fm_index_end - t.fm_index) * std::clamp(tm / t.gate, 0.0f, 1.0f);
        if (cutoff_moves) {
            float c = glide(t.filter.cutoff, t.filter.cutoff_end, tm, t.gate);
            if (biquad) bq.set(t.filter.type, c, t.filter.q, rate);
            if (onepole) op.set(c, rate);
        }
        // Gain is taken at both block edges. One block's a1 is the next one's a0, so the ramp has
        // no steps.
        float a0 = t.env.at(t0, t.gate) * t.gain;
        float a1 = t.env.at(t1, t.gate) * t.gain;
        if (t.trem_hz > 0.0f) {
            // Tremolo only lowers the level: depth 0.4 moves between 0.6 and 1. The phase advances
            // between m0 and m1 so that m1 matches the next block's m0.
            float m0 = 1.0f - t.trem_depth * 0.5f * (1.0f - sin_cycles(table, tph));
            tph += double(t.trem_hz) * double(bn) / rate;
            float m1 = 1.0f - t.trem_depth * 0.5f * (1.0f - sin_cycles(table, tph));
            a0 *= m0;
            a1 *= m1;
        }
        // Keeps the pitch under half the sample rate and turns negative frequencies into 0. Edge
        // correction and held noise both rely on this bound.
        const double cycles = std::clamp(double(f) / rate, 0.0, 0.49);
        args.inc = uint32_t(cycles * kCycle);
        args.minc = uint32_t(std::min(cycles * t.fm_ratio, 0.49) * kCycle);
        args.dt = float(cycles);
        // Converts the index from radians to fixed-point cycles.
        args.fm_scale = float(double(idx) / kTwoPi * kCycle);
        args.white = f <= 0.0f;

        switch (t.wave) {
            case Wave::kSine: oscillate<Wave::kSine>(tmp, bn, st, args, rng, table); break;
            case Wave::kSquare: oscillate<Wave::kSquare>(tmp, bn, st, args, rng, table); break;
            case Wave::kSaw: oscillate<Wave::kSaw>(tmp, bn, st, args, rng, table); break;
            case Wave::kTriangle: oscillate<Wave::kTriangle>(tmp, bn, st, args, rng, table); break;
            case Wave::kNoise: oscillate<Wave::kNoise>(tmp, bn, st, args, rng, table); break;
        }
        if (biquad) {
            for (size_t i = 0; i < bn; ++i) tmp[i] = bq.process(tmp[i]);
        } else if (onepole) {
            for (size_t i = 0; i < bn; ++i) tmp[i] = op_high ? op.high(tmp[i]) : op.low(tmp[i]);
        }
        const float da = (a1 - a0) / float(bn);
        for (size_t i = 0; i < bn; ++i) {
            float s = tmp[i] * (a0 + da * float(i));
            if (ch == 1) {
                data[w] += s;
            } else {
                data[w * 2] += s * gl;
                data[w * 2 + 1] += s * gr;
            }
            // w counts frames, not samples. In a wrapping buffer a note longer than the buffer
            // keeps lapping and adds onto itself.
            if (++w == total) {
                if (!out.wrap) return;
                w = 0;
            }
        }
    }
}

// Adds to dst, which keeps its length: a non-wrapping dst drops what runs past its end. The rates
// must match because nothing is resampled.
void mix(Buffer& dst, const Buffer& src, float at, float gain) {
    assert(dst.rate == src.rate);
    const size_t total = dst.frames();
    const long start = std::lround(double(at) * dst.rate);
    if (total == 0 || start < 0 || (!dst.wrap && size_t(start) >= total)) return;
    const size_t dch = size_t(dst.channels), sch = size_t(src.channels);
    size_t w = size_t(start) % total;
    for (size_t i = 0; i < src.frames();) {
        // Each run stops at the end of either buffer, so the inner loops need no wrap test.
        const size_t run = std::min(src.frames() - i, total - w);  // up to the wrap
        float* d = &dst.data[w * dch];
        const float* s = &src.data[i * sch];
        if (dch == sch) {
            for (size_t k = 0; k < run * dch; ++k) d[k] += s[k] * gain;
        } else if (sch == 1) {
            for (size_t k = 0; k < run; ++k)
                for (size_t c = 0; c < dch; ++c) d[k * dch + c] += s[k] * gain;
        } else {
            // Folds stereo into mono by averaging, so 0.8 on both sides stays 0.8.
            for (size_t k = 0; k < run; ++k) d[k] += 0.5f * (s[2 * k] + s[2 * k + 1]) * gain;
        }
        i += run;
        w += run;
        if (w == total) {
            if (!dst.wrap) return;
            w = 0;
        }
    }
}

// [SECTION] Whole-buffer processing

void apply_filter(Buffer& b, FilterType type, float hz, float q) {
    for (int c = 0; c < b.channels; ++c) {
        // Each channel gets new filters, since sharing their memory would bleed one channel into
        // the next.
        Biquad bq;
        OnePole op;
        bq.set(type, hz, q, float(b.rate));
        op.set(hz, float(b.rate));
        for (size_t i = 0; i < b.frames(); ++i) {
            float& s = b.data[i * size_t(b.channels) + size_t(c)];
            if (type == FilterType::kOnePoleLow) s = op.low(s);
            else if (type == FilterType::kOnePoleHigh) s = op.high(s);
            else s = bq.process(s);
        }
    }
}

void echo(Buffer& b, float delay_s, float decay, int taps) {
    const size_t n = b.frames();
    const size_t d = size_t(std::lround(double(delay_s) * b.rate));
    if (n == 0 || d == 0) return;
    // Taps read this untouched copy; reading b.data would make echoes of echoes.
    const std::vector<float> dry = b.data;
    const size_t ch = size_t(b.channels);
    float g = 1.0f;
    for (int k = 1; k <= taps; ++k) {
        g *= decay;
        const size_t off = (d * size_t(k)) % n;
        if (!b.wrap && d * size_t(k) >= n) break;
        // Alternate the taps between channels for a little width.
        float side[2] = {1.0f, 1.0f};
        // Odd taps are softer on the right, even ones on the left.
        if (ch == 2) side[k & 1] = 0.6f;
        for (size_t i = 0; i < n; ++i) {
            // Frames before the offset take their source from the end of the buffer, so a loop's
            // last notes echo into its start.
            size_t src = i >= off ? i - off : i + n - off;
            if (i < off && !b.wrap) continue;
            for (size_t c = 0; c < ch; ++c) b.data[i * ch + c] += dry[src * ch + c] * g * side[c];
        }
    }
}

void saturate(Buffer& b, float drive) {
    if (drive <= 0.0f) return;
    // Dividing by drive restores the slope of 1 near zero and caps the output at 1 / drive: 0.5
    // for a drive of 2.
    for (float& s : b.data) s = std::tanh(s * drive) / drive;
}

void fade_edges(Buffer& b, float in_s, float out_s) {
    const size_t n = b.frames();
    const size_t ch = size_t(b.channels);
    // Capped at n so the loops stay inside the buffer. A zero-length fade skips its loop, and with
    // it the division by zero.
    size_t fi = std::min(n, size_t(std::lround(double(in_s) * b.rate)));
    size_t fo = std::min(n, size_t(std::lround(double(out_s) * b.rate)));
    for (size_t i = 0; i < fi; ++i)
        for (size_t c = 0; c < ch; ++c) b.data[i * ch + c] *= float(i) / float(fi);
    for (size_t i = 0; i < fo; ++i) {
        size_t k = n - 1 - i;
        for (size_t c = 0; c < ch; ++c) b.data[k * ch + c] *= float(i) / float(fo);
    }
}

void make_loop(Buffer& b, float xfade_s) {
    const size_t n = b.frames();
    const size_t x = size_t(std::lround(double(xfade_s) * b.rate));
    if (x == 0 || x >= n) return;
    // With n = 100 and x = 4, len is 96 and frame 0 becomes old frame 96, the natural successor of
    // frame 95 where the loop jumps back. The weight then shifts to the original start.
    const size_t len = n - x;
    const size_t ch = size_t(b.channels);
    for (size_t i = 0; i < x; ++i) {
        float wgt = float(i) / float(x);
        for (size_t c = 0; c < ch; ++c) {
            float head = b.data[i * ch + c];
            float tail = b.data[(len + i) * ch + c];
            b.data[i * ch + c] = head * wgt + tail * (1.0f - wgt);
        }
    }
    b.data.resize(len * ch);
}

float peak(const Buffer& b) {
    float p = 0.0f;
    for (float s : b.data) p = std::max(p, std::fabs(s));
    return p;
}

namespace {

// Mean square of 20 ms windows; average those within 30 dB of the loudest, so a clip's
// silent tail does not make it look quiet.
template <class Get>
float gated_rms(size_t frames, int channels, int rate, Get get) {
    const size_t win = std::max<size_t>(1, size_t(rate) / 50);
    std::vector<double> ms;
    ms.reserve(frames / win + 1);
    for (size_t s = 0; s < frames; s += win) {
        size_t e = std::min(frames, s + win);
        double acc = 0;
        for (size_t i = s; i < e; ++i)
            for (int c = 0; c < channels; ++c) {
                double v = get(i, c);
                acc += v * v;
            }
        // The last window may be short, so it is divided by its own size.
        ms.push_back(acc / double((e - s) * size_t(channels)));
    }
    if (ms.empty()) return 0.0f;
    double top = *std::max_element(ms.begin(), ms.end());
    double acc = 0;
    int count = 0;
    for (double m : ms)
        if (m >= top * 1e-3) {
            acc += m;
            ++count;
        }
    return count ? float(std::sqrt(acc / count)) : 0.0f;
}

}  // namespace

float active_rms(const Buffer& b) {
    return gated_rms(b.frames(), b.channels, b.rate, [&](size_t i, int c) {
        return b.data[i * size_t(b.channels) + size_t(c)];
    });
}

float active_rms(const AudioClip& clip) {
    return gated_rms(clip.frames(), clip.channels(), clip.sample_rate(),
                     [&](size_t i, int c) { return clip.sample(i, c); });
}

void normalize(Buffer& b, float target_rms, float max_peak) {
    float r = active_rms(b);
    float p = peak(b);
    if (r <= 0.0f || p <= 0.0f) return;
    float g = target_rms / r;
    // The peak limit wins over loudness. With RMS 0.1, target 0.2, peak 0.6 and limit 0.9, the
    // gain drops from 2 to 1.5 and the RMS lands at 0.15.
    if (p * g > max_peak) g = max_peak / p;
    for (float& s : b.data) s *= g;
}

AudioClip to_clip(std::string name, Buffer&& b) {
    return AudioClip::from_float(std::move(name), b.channels, b.rate, std::move(b.data));
}

}  // namespace qv::synth
