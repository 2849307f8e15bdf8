// Synthesis kit: oscillators land on their frequency, filters pass and stop what they should,
// seeded noise repeats, envelopes hold their shape, loops fold without a seam, WAV bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/audio/sequencer.h"
#include "platform/audio/synth.h"
#include "platform/audio/wav_writer.h"

namespace qv::synth {
namespace {

// Renders tones, noise and a song into memory and judges them by measurement: pitch from zero
// crossings, loudness from RMS, seams from the step between neighbouring samples. A typical synth
// test describes a level tone with steady(), renders it into a mono Buffer at kRate, and measures
// a window given in seconds. The sequencer tests go from pattern text to notes to a rendered Song,
// and the WAV test reads the encoded bytes back. Tests share the helpers but no state.
constexpr int kRate = 44100;

// Frequency from rising zero crossings over the middle of a mono buffer.
float measured_hz(const Buffer& b, float from_s, float to_s) {
    size_t a = size_t(from_s * kRate), e = size_t(to_s * kRate);
    int rising = 0;
    // Strictly below on one side and at or above on the other, so a sample of exactly zero counts
    // once per cycle.
    for (size_t i = a + 1; i < e; ++i) rising += b.data[i - 1] < 0.0f && b.data[i] >= 0.0f;
    return float(rising) / (to_s - from_s);
}

// The window must hold at least one sample, since the sum is divided by its length.
float rms_between(const Buffer& b, float from_s, float to_s) {
    double acc = 0;
    size_t a = size_t(from_s * kRate), e = size_t(to_s * kRate);
    for (size_t i = a; i < e; ++i) acc += double(b.data[i]) * b.data[i];
    return float(std::sqrt(acc / double(e - a)));
}

Tone steady(Wave w, float hz, float seconds) {
    Tone t;
    t.wave = w;
    t.freq = hz;
    t.gate = seconds;
    // Full level between two 1 ms ramps. The release starts after the gate, so in a buffer as long
    // as the gate it falls past the end.
    t.env = Envelope::adsr(0.001f, 0.0f, 1.0f, 0.001f);
    return t;
}

TEST(Synth, EveryWaveSoundsAtItsFrequency) {
    for (Wave w : {Wave::kSine, Wave::kSquare, Wave::kSaw, Wave::kTriangle}) {
        for (float hz : {110.0f, 440.0f, 1760.0f}) {
            Buffer b(kRate, 1, 1.0f);
            render(b, steady(w, hz, 1.0f));
            // One crossing more or less over 0.8 s shifts the result by 1.25 Hz, hence the fixed 2
            // Hz on top of the 1%.
            EXPECT_NEAR(measured_hz(b, 0.1f, 0.9f), hz, hz * 0.01f + 2.0f) << int(w) << " at " << hz;
            EXPECT_LE(peak(b), 1.2f);
        }
    }
}

TEST(Synth, SweepAndVibratoMoveThePitch) {
    Buffer b(kRate, 1, 1.0f);
    Tone t = steady(Wave::kSine, 200.0f, 1.0f);
    t.freq_end = 800.0f;
    render(b, t);
    // Exponential sweep: the octave 200 -> 400 takes the first half.
    EXPECT_NEAR(measured_hz(b, 0.0f, 0.1f), 200.0f * std::pow(2.0f, 0.1f), 25.0f);
    // The expected value is the pitch at the middle of the window, 0.95 s: 200 * 4^0.95, about 746
    // Hz. In 0.1 s one crossing is worth 10 Hz, so the tolerance is wide.
    EXPECT_NEAR(measured_hz(b, 0.9f, 1.0f), 800.0f / std::pow(2.0f, 0.1f), 40.0f);

    Buffer v(kRate, 1, 1.0f);
    Tone w = steady(Wave::kSine, 440.0f, 1.0f);
    // A 5 Hz cycle lasts 0.2 s: the full second averages five whole cycles, and each 0.1 s window
    // below covers half of one.
    w.vibrato_hz = 5.0f;
    w.vibrato_semis = 1.0f;
    render(v, w);
    EXPECT_NEAR(measured_hz(v, 0.0f, 1.0f), 440.0f, 10.0f);  // centred on the note
    // Sharp for the first half of each vibrato cycle, flat for the second.
    EXPECT_GT(measured_hz(v, 0.0f, 0.1f), measured_hz(v, 0.1f, 0.2f) + 15.0f);
}

TEST(Synth, FiltersPassAndStop) {
    struct Case {
        FilterType type;
        float cutoff, tone_hz;
        bool passes;
    };
    const Case cases[] = {
        {FilterType::kLowPass, 500, 100, true},       {FilterType::kLowPass, 500, 5000, false},
        {FilterType::kHighPass, 2000, 8000, true},    {FilterType::kHighPass, 2000, 200, false},
        {FilterType::kBandPass, 1000, 1000, true},    {FilterType::kBandPass, 1000, 8000, false},
        {FilterType::kOnePoleLow, 300, 6000, false},  {FilterType::kOnePoleHigh, 3000, 100, false},
    };
    for (const Case& c : cases) {
        Buffer dry(kRate, 1, 0.5f), wet(kRate, 1, 0.5f);
        Tone t = steady(Wave::kSine, c.tone_hz, 0.5f);
        render(dry, t);
        t.filter = {c.type, c.cutoff, 0.0f, c.type == FilterType::kBandPass ? 2.0f : 0.707f};
        render(wet, t);
        // Dividing by the unfiltered tone cancels its own level. The window skips the filter's
        // settling at the start and the end of the note.
        float ratio = rms_between(wet, 0.1f, 0.4f) / rms_between(dry, 0.1f, 0.4f);
        if (c.passes)
            EXPECT_GT(ratio, 0.85f) << int(c.type) << " " << c.tone_hz;
        else
            EXPECT_LT(ratio, 0.15f) << int(c.type) << " " << c.tone_hz;
    }
}

TEST(Synth, SeededNoiseRepeatsAndSeedsDiffer) {
    auto make = [](uint32_t seed) {
        Buffer b(kRate, 1, 0.2f);
        Tone t = steady(Wave::kNoise, 0.0f, 0.2f);
        t.seed = seed;
        render(b, t);
        return b.data;
    };
    EXPECT_EQ(make(7), make(7));
    EXPECT_NE(make(7), make(8));
    std::vector<float> n = make(7);
    double mean = 0;
    for (float s : n) mean += s;
    EXPECT_NEAR(mean / double(n.size()), 0.0, 0.02);
}

TEST(Synth, EnvelopesHoldTheirShape) {
    Envelope a = Envelope::adsr(0.1f, 0.1f, 0.5f, 0.2f);
    EXPECT_FLOAT_EQ(a.at(0.05f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(a.at(0.1f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(a.at(0.15f, 1.0f), 0.75f);
    EXPECT_FLOAT_EQ(a.at(0.5f, 1.0f), 0.5f);
    // Halfway through the 0.2 s release that follows the 1 s gate, so half of the 0.5 sustain
    // level is left.
    EXPECT_FLOAT_EQ(a.at(1.1f, 1.0f), 0.25f);
    EXPECT_FLOAT_EQ(a.at(1.2f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(a.length(1.0f), 1.2f);

    Envelope e = Envelope::exp(0.0f, 0.1f, 0.05f);
    EXPECT_NEAR(e.at(0.1f, 10.0f), std::exp(-1.0f), 1e-5f);
    // -60 dB is a factor of 1000, reached after 0.1 * ln(1000) = 0.691 s.
    EXPECT_NEAR(e.length(10.0f), 0.691f, 1e-3f);  // cut at -60 dB, not at the gate
}

TEST(Synth, NormalizeAndFadesBoundTheClip) {
    Buffer b(kRate, 1, 0.5f);
    render(b, steady(Wave::kSaw, 220.0f, 0.5f));
    normalize(b, 0.2f, 0.5f);
    EXPECT_LE(peak(b), 0.5f + 1e-5f);  // the peak limit wins over the loudness target
    // A saw peaks at about 1.7 times its RMS, so 0.1 needs a peak near 0.17. The 0.99 limit stays
    // out of play and the loudness target decides.
    normalize(b, 0.1f, 0.99f);
    EXPECT_NEAR(active_rms(b), 0.1f, 1e-3f);
    fade_edges(b, 0.01f, 0.01f);
    EXPECT_EQ(b.data.front(), 0.0f);
    EXPECT_LT(std::fabs(b.data.back()), 1e-3f);
}

TEST(Synth, WrappedTailsAndFoldedLoopsHaveNoSeam) {
    // A note that starts near the end of a wrapping buffer finishes at its start.
    Buffer w = Buffer::frames_long(kRate, 1, size_t(kRate), true);
    Tone t = steady(Wave::kSine, 441.0f, 0.2f);
    t.start = 0.9f;
    render(w, t);
    // The note runs from 0.9 s to 1.1 s, so its last 0.1 s lands here. A full-level sine has an
    // RMS of 0.707; stopping at 0.09 s keeps the release out.
    EXPECT_GT(rms_between(w, 0.0f, 0.09f), 0.5f);
    // At 441 Hz a cycle is 100 samples, so neighbours differ by at most about 0.063.
    EXPECT_LT(std::fabs(w.data.back() - w.data.front()), 0.1f);

    // A folded loop: its last sample runs into its first like any neighbours.
    Buffer n(kRate, 1, 1.3f);
    Tone hiss = steady(Wave::kNoise, 0.0f, 1.3f);
    // Low-passed noise moves in small steps, so a jump at the seam would stand out against
    // max_step.
    hiss.filter = {FilterType::kLowPass, 400.0f, 0.0f, 0.707f};
    render(n, hiss);
    make_loop(n, 0.3f);
    ASSERT_EQ(n.frames(), size_t(kRate));
    float max_step = 0;
    for (size_t i = 1; i < n.frames(); ++i) max_step = std::max(max_step, std::fabs(n.data[i] - n.data[i - 1]));
    EXPECT_LE(std::fabs(n.data.front() - n.data.back()), max_step);
}

TEST(Sequencer, PatternsBecomeNotes) {
    EXPECT_EQ(note_number("c4"), 60);
    EXPECT_EQ(note_number("a4"), 69);
    EXPECT_EQ(note_number("f#5"), 78);
    // The first b is the note and the second a flat: 59 - 1.
    EXPECT_EQ(note_number("bb3"), 58);
    EXPECT_EQ(note_number("b3"), 59);
    EXPECT_EQ(note_number("h3"), -1);
    EXPECT_EQ(note_number("c"), -1);

    Track t;
    // Six steps of half a beat from beat 2 end at beat 5; the bar line takes no time. The rest
    // makes no note and the dash lengthens c4, which leaves four notes.
    float end = add_pattern(t, "c4 - . e4 | x o", 2.0f, 0.5f);
    EXPECT_FLOAT_EQ(end, 5.0f);
    ASSERT_EQ(t.notes.size(), 4u);
    EXPECT_FLOAT_EQ(t.notes[0].beat, 2.0f);
    EXPECT_FLOAT_EQ(t.notes[0].beats, 1.0f);  // held one more step
    EXPECT_FLOAT_EQ(t.notes[1].beat, 3.5f);
    EXPECT_FLOAT_EQ(t.notes[1].midi, 64.0f);
    EXPECT_FLOAT_EQ(t.notes[3].velocity, 0.55f);
}

TEST(Sequencer, SongIsExactlyItsBarsLongAndRepeatsItself) {
    Song s{120.0f, 8, kRate, 2, {}};
    Track lead;
    Tone tone = steady(Wave::kTriangle, 1.0f, 0.0f);
    tone.env = Envelope::exp(0.002f, 0.3f, 0.05f);
    lead.instrument.layers = {tone};
    add_pattern(lead, "c5 e5 g5 c6 c5 e5 g5 c6", 0.0f, 1.0f);
    s.tracks = {lead};
    Buffer a = render(s);
    // 8 beats at 120 per minute last 4 s; tails ringing past the end must not lengthen the buffer.
    EXPECT_EQ(a.frames(), size_t(4 * kRate));
    EXPECT_EQ(a.channels, 2);
    Buffer b = render(s);
    EXPECT_EQ(a.data, b.data);
    // The second half repeats the first note for note (tails included).
    size_t half = a.data.size() / 2;
    // Half the interleaved data is 2 s, or four beats, and starts on a left sample, so like
    // channels are compared. A tail crossing the middle has its match at the start only if the
    // song's end wraps round.
    float diff = 0;
    for (size_t i = 0; i < half; ++i) diff = std::max(diff, std::fabs(a.data[i] - a.data[half + i]));
    EXPECT_LT(diff, 1e-5f);
}

TEST(Wav, HeaderDescribesTheSamples) {
    std::vector<float> pcm = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f};
    AudioClip c = AudioClip::from_float("t", 2, 22050, pcm);
    std::vector<uint8_t> w = encode_wav(c);
    ASSERT_EQ(w.size(), 44u + pcm.size() * 2);
    // Built byte by byte as little-endian, so the host's byte order does not matter. Widening
    // before the shift keeps the top byte out of the sign bit of an int.
    auto u32 = [&](size_t at) { return uint32_t(w[at]) | uint32_t(w[at + 1]) << 8 | uint32_t(w[at + 2]) << 16 | uint32_t(w[at + 3]) << 24; };
    auto u16 = [&](size_t at) { return uint16_t(w[at] | w[at + 1] << 8); };
    EXPECT_EQ(std::memcmp(w.data(), "RIFF", 4), 0);
    // The RIFF size leaves out the tag and the size field itself: 56 - 8 = 48.
    EXPECT_EQ(u32(4), w.size() - 8);
    EXPECT_EQ(std::memcmp(w.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u16(20), 1);      // PCM
    EXPECT_EQ(u16(22), 2);      // channels
    EXPECT_EQ(u32(24), 22050u);
    EXPECT_EQ(u32(28), 22050u * 4);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(u32(40), pcm.size() * 2);
    // Full scale is 32767 both ways: 0.5 gives 16383.5, rounded up, and -1.0 gives -32767 rather
    // than -32768.
    EXPECT_EQ(int16_t(u16(44 + 2)), 16384);   // 0.5
    EXPECT_EQ(int16_t(u16(44 + 6)), 32767);   // clamped 1.0
    EXPECT_EQ(int16_t(u16(44 + 8)), -32767);
}

}  // namespace
}  // namespace qv::synth
