// Sound effect recipes: every clip the game plays, from oscillators, seeded noise, envelopes,
// filters and FM. No recorded samples. Seeds are fixed so the set is the same on every start.
#include "scenes/sound_recipes.h"

#include <cmath>
#include <iterator>

namespace qv::sound_recipes {

namespace {

using namespace synth;

// Synthesizes each effect by layering tones and noise into one mono buffer. The small helpers take
// a tone by value, change a few fields and return it, so they nest into one expression that ends
// in a render call; the larger ones render several layers for a voice, a bell, a blip or an
// engine. Each recipe sizes its buffer, adds its layers and, where it wants grit, saturates the
// finished mix last. The table at the end ties every recipe to the name the game looks it up by
// and to the way it is finished, and the accessor below it hands that table out.
Buffer mono(float seconds) { return Buffer(kRate, 1, seconds); }

Tone osc(Wave w, float hz, float start, float gate, Envelope env, float gain) {
    Tone t;
    t.wave = w;
    t.freq = hz;
    t.start = start;
    t.gate = gate;
    t.env = env;
    t.gain = gain;
    return t;
}

// The hold rate travels in the frequency field, which noise does not need for a pitch. The seed
// picks the noise, so layers that should not sound like copies of each other need different seeds.
Tone noise(float start, float gate, Envelope env, Filter f, float gain, uint32_t seed,
           float hold_hz = 0.0f) {
    Tone t = osc(Wave::kNoise, hold_hz, start, gate, env, gain);
    t.filter = f;
    t.seed = seed;
    return t;
}

// The three filter helpers take q before the end frequency, but the struct stores the end before
// q, so the initializer order matters. An end of 0 means the cutoff stays put. A q of 0.707 gives
// a flat response with no peak at the cutoff.
Filter lp(float hz, float q = 0.707f, float end = 0.0f) { return {FilterType::kLowPass, hz, end, q}; }
Filter hp(float hz, float q = 0.707f, float end = 0.0f) { return {FilterType::kHighPass, hz, end, q}; }
Filter bp(float hz, float q = 1.0f, float end = 0.0f) { return {FilterType::kBandPass, hz, end, q}; }

// Tau is the time constant of the decay: the level drops to about 37 percent after one tau and to
// about 5 percent after three.
Envelope pluck(float tau, float attack = 0.002f) { return Envelope::exp(attack, tau); }
Envelope held(float a, float d, float s, float r) { return Envelope::adsr(a, d, s, r); }

// With no sweep time the glide takes the whole gate. A target of 0 means no glide at all, which
// the idle engine relies on.
Tone swept(Tone t, float to_hz, float over = 0.0f) {
    t.freq_end = to_hz;
    t.sweep_time = over;
    return t;
}

// The end index defaults to a negative value because 0 is a real target: the boing fades its
// modulation to 0 and ends as a plain sine.
Tone fm(Tone t, float ratio, float index, float index_end = -1.0f) {
    t.fm_ratio = ratio;
    t.fm_index = index;
    t.fm_index_end = index_end;
    return t;
}

// Depth is in semitones, a ratio, so a layer an octave higher wobbles by the same musical amount
// and stays in step.
Tone vib(Tone t, float hz, float semis) {
    t.vibrato_hz = hz;
    t.vibrato_semis = semis;
    return t;
}

// A tone carries one filter and this replaces it, so a sound with several resonances renders the
// same tone once per band.
Tone filtered(Tone t, Filter f) {
    t.filter = f;
    return t;
}

// Two formants over a buzzing saw: enough of a mouth for cries, moos and crowd babble.
struct Vowel {
    // Start and end pairs in hertz: the pitch, then the centres of the first and second formant.
    // Callers fill them by position, so the order must not change.
    float f0, f0_end, f1, f1_end, f2, f2_end;
};
// Renders one gliding saw three times: through a band at the first formant, at 0.7 gain through
// the second, and quietly through a low-pass for the chest. Moving the formants during the gate
// turns one vowel into another.
void vocal(Buffer& b, float start, float gate, Vowel v, float gain, Envelope env,
           float vib_hz = 0.0f, float vib_semis = 0.0f) {
    Tone t = vib(swept(osc(Wave::kSaw, v.f0, start, gate, env, gain), v.f0_end), vib_hz, vib_semis);
    // Set before the copies below so that all three layers share one pitch curve; if they
    // differed, the layers would drift apart and stop sounding like one throat.
    t.sweep_exp = true;
    render(b, filtered(t, bp(v.f1, 3.0f, v.f1_end)));
    Tone t2 = t;
    t2.gain = gain * 0.7f;
    render(b, filtered(t2, bp(v.f2, 4.0f, v.f2_end)));
    Tone body = t;
    body.gain = gain * 0.15f;
    // The narrow bands thin out the pitch itself, so this layer puts it back. With a first formant
    // of 800 the cutoff is 640, which lets a 420 Hz pitch through.
    render(b, filtered(body, lp(v.f1 * 0.8f)));
}

// A struck FM bell or glockenspiel partial set.
void bell_hit(Buffer& b, float hz, float start, float tau, float gain, float ratio = 2.76f) {
    // A ratio that is not a whole number puts the partials off the harmonic series, which the ear
    // takes for metal. The index falls from 3 to 0.2, so the strike is bright and the ring is
    // nearly pure. Seven tau take the level below a thousandth before the gate ends.
    render(b, fm(osc(Wave::kSine, hz, start, tau * 7.0f, pluck(tau, 0.001f), gain), ratio, 3.0f, 0.2f));
    // The octave above dies in 0.4 of the time, as the high partials of struck metal do.
    render(b, osc(Wave::kSine, hz * 2.0f, start, tau * 4.0f, pluck(tau * 0.4f, 0.001f), gain * 0.25f));
}

// Two-step chip blip, the shape of every coin-like sound.
void blip(Buffer& b, Wave w, float f1, float f2, float start, float first, float tau, float gain) {
    render(b, filtered(osc(w, f1, start, first, held(0.001f, 0.02f, 0.8f, 0.005f), gain), lp(7000)));
    // The second note starts exactly where the first one's gate ends. For the coin that is 0.07,
    // and six times 0.08 more brings it to 0.55, the full length of its buffer.
    render(b, filtered(osc(w, f2, start + first, tau * 6.0f, pluck(tau, 0.001f), gain), lp(7000)));
}

// The engine's tone: a saw and a narrow pulse at the firing rate, roughened by FM at half
// the rate, through a low-pass. f0 -> f1 over the gate.
void engine_voice(Buffer& b, float start, float gate, float f0, float f1, Envelope env, float gain) {
    // Modulating at half the pitch adds partials halfway between the harmonics: at 60 Hz they lie
    // 30 Hz apart, which gives the uneven throb of an engine.
    Tone saw = fm(swept(osc(Wave::kSaw, f0, start, gate, env, gain), f1), 0.5f, 0.9f);
    render(b, filtered(saw, lp(900.0f, 1.2f)));
    // The pulse sits an octave above the saw and the sine below an octave under it. Their end
    // pitches are scaled the same way, so the three stay in tune through a glide.
    Tone pulse = swept(osc(Wave::kSquare, f0 * 2.0f, start, gate, env, gain * 0.35f), f1 * 2.0f);
    pulse.duty = 0.3f;
    render(b, filtered(pulse, lp(1400.0f)));
    render(b, swept(osc(Wave::kSine, f0 * 0.5f, start, gate, env, gain * 0.5f), f1 * 0.5f));
}

// [SECTION] Run sounds

Buffer coin_sound() {
    Buffer b = mono(0.55f);
    blip(b, Wave::kSquare, midi_hz(83), midi_hz(88), 0.0f, 0.07f, 0.08f, 0.5f);
    // Note 100 is an octave above the blip's second note, 88, and enters with it at 0.07 as a
    // sparkle on top.
    render(b, osc(Wave::kSine, midi_hz(100), 0.07f, 0.3f, pluck(0.05f), 0.12f));
    return b;
}

Buffer pow_sound() {
    Buffer b = mono(0.7f);
    // Semitones of a major chord climbing through two octaves: from note 72 up to 91, one every
    // 0.045 seconds, the last at 0.225.
    static constexpr int kSteps[] = {0, 4, 7, 12, 16, 19};
    for (int i = 0; i < 6; ++i) {
        Tone t = osc(Wave::kSquare, midi_hz(72.0f + kSteps[i]), 0.045f * i, 0.04f, pluck(0.06f), 0.35f);
        t.duty = 0.25f;
        render(b, filtered(t, lp(6000)));
    }
    Tone rise = vib(swept(osc(Wave::kTriangle, 400, 0.0f, 0.35f, held(0.01f, 0.2f, 0.6f, 0.25f), 0.5f), 1800), 12, 0.5f);
    render(b, rise);
    return b;
}

Buffer boing() {
    Buffer b = mono(0.75f);
    // The pitch leaps from 150 to 330 Hz in the first 0.08 seconds, and for the rest of the gate
    // only the vibrato moves it, like a spring released and left shaking.
    Tone t = vib(swept(osc(Wave::kSine, 150, 0.0f, 0.65f, pluck(0.18f, 0.003f), 0.9f), 330, 0.08f), 11, 2.0f);
    render(b, fm(t, 2.0f, 1.5f, 0.0f));
    // An octave above the first layer, with the same sweep time and vibrato so that both bend
    // together.
    render(b, vib(swept(osc(Wave::kTriangle, 300, 0.0f, 0.4f, pluck(0.1f), 0.25f), 660, 0.08f), 11, 2.0f));
    return b;
}

Buffer horn() {
    Buffer b = mono(0.6f);
    Envelope e = held(0.015f, 0.05f, 0.85f, 0.06f);
    // The two notes are a major third apart, and the square below adds the octave under the lower
    // one: 196 is half of 392.
    for (float hz : {392.0f, 494.0f}) {
        Tone t = vib(osc(Wave::kSaw, hz, 0.0f, 0.45f, e, 0.4f), 5.0f, 0.08f);
        render(b, filtered(t, lp(1800, 1.2f)));
    }
    Tone sq = osc(Wave::kSquare, 196, 0.0f, 0.45f, e, 0.15f);
    render(b, filtered(sq, lp(1200)));
    // Saturation comes after every layer is in. It is not linear, so saturating the mix makes the
    // notes distort against each other, which separate passes would not do.
    saturate(b, 1.5f);
    return b;
}

Buffer popo_up() {
    Buffer b = mono(0.3f);
    render(b, swept(osc(Wave::kSine, 350, 0.0f, 0.22f, pluck(0.05f, 0.001f), 0.9f), 1500, 0.07f));
    render(b, swept(osc(Wave::kTriangle, 700, 0.0f, 0.15f, pluck(0.03f, 0.001f), 0.2f), 3000, 0.07f));
    render(b, noise(0.0f, 0.01f, pluck(0.004f, 0.0005f), hp(3000), 0.3f, 11));
    return b;
}

Buffer whip() {
    Buffer b = mono(0.4f);
    // The band climbs from 500 to 7000 Hz while the level swells for 0.11 seconds, so the whoosh
    // peaks just before the crack at 0.14.
    render(b, noise(0.0f, 0.14f, held(0.11f, 0.02f, 1.0f, 0.04f), bp(500, 2.5f, 7000), 0.9f, 21));
    render(b, noise(0.14f, 0.01f, pluck(0.015f, 0.0005f), hp(2500), 0.45f, 22));
    render(b, swept(osc(Wave::kSine, 2500, 0.14f, 0.08f, pluck(0.02f, 0.001f), 0.3f), 600));
    return b;
}

Buffer click() {
    Buffer b = mono(0.07f);
    render(b, osc(Wave::kSine, 2000, 0.0f, 0.05f, pluck(0.008f, 0.0005f), 0.8f));
    render(b, noise(0.0f, 0.01f, pluck(0.003f, 0.0003f), bp(4000), 0.5f, 31));
    return b;
}

Buffer newbest() {
    Buffer b = mono(1.3f);
    static constexpr int kNotes[] = {72, 76, 79};
    for (int i = 0; i < 3; ++i) {
        Tone t = osc(Wave::kSquare, midi_hz(float(kNotes[i])), 0.09f * i, 0.08f, held(0.005f, 0.05f, 0.7f, 0.06f), 0.3f);
        t.duty = 0.3f;
        render(b, filtered(t, lp(5000)));
        render(b, osc(Wave::kTriangle, midi_hz(kNotes[i] - 12.0f), 0.09f * i, 0.08f, held(0.005f, 0.05f, 0.7f, 0.06f), 0.3f));
    }
    // The top note takes the next slot of the run, 3 times 0.09 = 0.27, and is held with vibrato
    // as the fanfare's goal.
    Tone top = vib(osc(Wave::kSquare, midi_hz(84), 0.27f, 0.55f, held(0.005f, 0.1f, 0.7f, 0.3f), 0.3f), 6, 0.2f);
    top.duty = 0.3f;
    render(b, filtered(top, lp(5000)));
    render(b, osc(Wave::kTriangle, midi_hz(72), 0.27f, 0.55f, held(0.005f, 0.1f, 0.7f, 0.3f), 0.3f));
    // The notes go 96, 100, 104 and back to 96, because the index wraps at three.
    for (int i = 0; i < 4; ++i) bell_hit(b, midi_hz(96.0f + 4 * (i % 3)), 0.3f + 0.08f * i, 0.12f, 0.12f, 3.0f);
    return b;
}

Buffer bomb() {
    Buffer b = mono(1.5f);
    // The falling sine gives the weight, the closing low-pass noise the body, and the band of held
    // noise the grit.
    render(b, swept(osc(Wave::kSine, 110, 0.0f, 1.2f, pluck(0.35f), 1.0f), 32, 0.5f));
    render(b, noise(0.0f, 1.3f, pluck(0.3f), lp(3000, 0.7f, 150), 0.9f, 41));
    render(b, noise(0.02f, 0.6f, pluck(0.15f), bp(1500, 1.0f), 0.25f, 42, 900));
    saturate(b, 2.0f);
    return b;
}

// The argument indexes the length table directly and must be 0, 1 or 2.
Buffer explosion(int which) {
    static constexpr float kLen[] = {1.6f, 2.0f, 1.4f};
    Buffer b = mono(kLen[which]);
    // Bases of 50, 60 and 70 keep the variants' noise apart. The last variant also uses 80 to 91
    // for its debris, so new seeds nearby should avoid that range.
    const uint32_t s = 50u + uint32_t(which) * 10u;
    switch (which) {
        case 0:
            render(b, noise(0.0f, 1.5f, pluck(0.4f), lp(4000, 0.7f, 200), 1.0f, s));
            render(b, swept(osc(Wave::kSine, 80, 0.0f, 1.0f, pluck(0.3f), 0.9f), 30, 0.4f));
            render(b, noise(0.03f, 0.8f, pluck(0.25f), bp(1500), 0.3f, s + 1, 800));
            break;
        case 1:
            render(b, noise(0.0f, 1.9f, pluck(0.6f), lp(2000, 0.7f, 100), 1.0f, s));
            render(b, swept(osc(Wave::kSine, 70, 0.0f, 1.2f, pluck(0.45f), 1.0f), 28, 0.6f));
            // A second, duller blast 0.12 seconds after the first, with its own thump below, makes
            // this one a double explosion.
            render(b, noise(0.12f, 1.5f, pluck(0.4f), lp(1500, 0.7f, 120), 0.6f, s + 1));
            render(b, swept(osc(Wave::kSine, 60, 0.12f, 1.0f, pluck(0.35f), 0.6f), 25, 0.5f));
            break;
        default: {
            render(b, noise(0.0f, 0.01f, pluck(0.004f, 0.0003f), hp(2000), 0.8f, s));
            render(b, noise(0.0f, 1.2f, pluck(0.25f), lp(6000, 0.7f, 400), 1.0f, s + 1));
            render(b, swept(osc(Wave::kSine, 140, 0.0f, 0.8f, pluck(0.22f), 0.9f), 40, 0.3f));
            Rng r(s + 2);
            // Twelve short ticks scattered from 0.2 to 0.9 seconds, each with its own pitch, level
            // and seed, are the debris landing after the blast.
            for (int i = 0; i < 12; ++i) {
                float at = r.range(0.2f, 0.9f);
                render(b, noise(at, 0.02f, pluck(0.01f, 0.001f), bp(r.range(800, 3000), 2.0f), r.range(0.15f, 0.35f), s + 10 + uint32_t(i)));
            }
            break;
        }
    }
    // The drive grows with the variant: 1.5, 2.0 and 2.5.
    saturate(b, 1.5f + 0.5f * float(which));
    return b;
}
Buffer explosion1() { return explosion(0); }
Buffer explosion2() { return explosion(1); }
Buffer explosion3() { return explosion(2); }

Buffer ouch1() {
    Buffer b = mono(0.5f);
    // The pitch falls from 420 to 260 while both formants drop, so the mouth seems to close on the
    // cry.
    vocal(b, 0.0f, 0.35f, {420, 260, 800, 450, 1300, 850}, 1.0f, held(0.01f, 0.1f, 0.8f, 0.08f), 7, 0.3f);
    return b;
}

Buffer ouch2() {
    Buffer b = mono(0.55f);
    vocal(b, 0.0f, 0.32f, {230, 150, 700, 400, 1200, 800}, 1.0f, held(0.01f, 0.1f, 0.8f, 0.06f), 6, 0.25f);
    // A puff of breath just after the voice's gate closes at 0.32.
    render(b, noise(0.33f, 0.08f, held(0.005f, 0.03f, 0.6f, 0.04f), hp(3000), 0.35f, 61));
    return b;
}

Buffer ouch3() {
    Buffer b = mono(0.4f);
    // Unlike the other two cries this one rises, from 550 to 820 Hz, and becomes a yelp.
    vocal(b, 0.0f, 0.25f, {550, 820, 900, 900, 2000, 2400}, 1.0f, held(0.005f, 0.08f, 0.8f, 0.06f), 9, 0.4f);
    return b;
}

// Crowd babble: several speakers saying random syllables, folded into a loop.
Buffer crowd(uint32_t seed, int speakers, float base_lo, float base_hi, float syl_lo, float syl_hi,
             float noise_bed) {
    static constexpr float kVowels[5][2] = {{800, 1200}, {500, 1900}, {300, 2300}, {500, 900}, {350, 800}};
    // The table folds 0.3 seconds of this back into the start, which leaves a loop of 3 seconds.
    Buffer b = mono(3.3f);
    Rng r(seed);
    for (int s = 0; s < speakers; ++s) {
        // The base pitch is drawn once per speaker and varied a little per syllable, so each
        // speaker keeps a recognisable voice. The random first start keeps them from talking in
        // unison.
        float base = r.range(base_lo, base_hi);
        float t = r.range(0.0f, 0.3f);
        while (t < 3.2f) {
            float len = r.range(syl_lo, syl_hi);
            // Each syllable glides from one vowel to another; both draws may give the same row,
            // and then the vowel is simply held.
            const float* a = kVowels[r.next() % 5];
            const float* c = kVowels[r.next() % 5];
            float f0 = base * r.range(0.9f, 1.25f);
            vocal(b, t, len, {f0, f0 * r.range(0.8f, 1.1f), a[0], c[0], a[1], c[1]}, r.range(0.3f, 0.6f),
                  held(0.02f, 0.05f, 0.8f, 0.04f));
            t += len + r.range(0.03f, 0.25f);
        }
    }
    if (noise_bed > 0.0f)
        render(b, noise(0.0f, 3.3f, held(0.0f, 0.0f, 1.0f, 0.0f), bp(1200, 0.5f), noise_bed, seed + 99));
    return b;
}
// The first crowd is deep and quick, with five speakers and no noise bed; the second is higher,
// with six speakers, longer syllables and a faint murmur beneath.
Buffer people_voice1() { return crowd(71, 5, 110, 240, 0.08f, 0.2f, 0.0f); }
Buffer people_voice2() { return crowd(72, 6, 180, 320, 0.15f, 0.4f, 0.05f); }

// [SECTION] Animals

Buffer cow() {
    Buffer b = mono(1.5f);
    // The first formant opens from 300 to 700 while the pitch barely rises, which is the lips
    // parting from m to oo.
    vocal(b, 0.0f, 1.1f, {105, 125, 300, 700, 1000, 1100}, 1.0f, held(0.08f, 0.2f, 0.9f, 0.25f), 4.5f, 0.4f);
    return b;
}

Buffer sheep() {
    Buffer b = mono(1.0f);
    Tone t = vib(osc(Wave::kSaw, 330, 0.0f, 0.75f, held(0.02f, 0.1f, 0.85f, 0.15f), 1.0f), 6, 0.6f);
    // The level flutters 22 times a second, too fast to follow as beats, and that makes the bleat.
    t.trem_hz = 22;
    t.trem_depth = 0.6f;
    render(b, filtered(t, bp(500, 3.0f, 850)));
    t.gain = 0.7f;
    render(b, filtered(t, bp(1400, 4.0f)));
    return b;
}

Buffer dog() {
    Buffer b = mono(0.7f);
    for (float at : {0.0f, 0.3f}) {
        vocal(b, at, 0.12f, {520, 300, 700, 500, 1500, 1400}, 1.0f, held(0.005f, 0.05f, 0.6f, 0.05f));
        // The start time feeds the seed, 81 for the first bark and 84 for the second, so the two
        // breaths differ.
        render(b, noise(at, 0.06f, pluck(0.03f, 0.002f), bp(1200, 1.0f), 0.3f, 81 + uint32_t(at * 10)));
    }
    saturate(b, 1.5f);
    return b;
}

Buffer chicken() {
    Buffer b = mono(0.9f);
    for (int i = 0; i < 3; ++i) {
        Tone t = swept(osc(Wave::kSquare, 700, 0.14f * i, 0.06f, held(0.003f, 0.02f, 0.7f, 0.02f), 0.6f), 900);
        render(b, filtered(t, bp(1200, 3.0f)));
    }
    // After three clucks 0.14 seconds apart comes a longer one that jumps to 1300 Hz in 0.1
    // seconds and then trembles.
    Tone last = vib(swept(osc(Wave::kSquare, 900, 0.45f, 0.28f, held(0.005f, 0.05f, 0.8f, 0.08f), 0.7f), 1300, 0.1f), 14, 0.7f);
    render(b, filtered(last, bp(1400, 3.0f)));
    return b;
}

Buffer duck() {
    Buffer b = mono(0.7f);
    for (float at : {0.0f, 0.3f}) {
        Tone t = swept(osc(Wave::kSaw, 480, at, 0.18f, held(0.005f, 0.05f, 0.8f, 0.05f), 1.0f), 380);
        // A 40 Hz flutter with a narrow band at 1500 gives the nasal rasp; the second band reuses
        // the same tone at lower gain.
        t.trem_hz = 40;
        t.trem_depth = 0.3f;
        render(b, filtered(t, bp(1500, 6.0f)));
        t.gain = 0.6f;
        render(b, filtered(t, bp(2500, 4.0f)));
    }
    return b;
}

Buffer pig() {
    Buffer b = mono(0.8f);
    for (float at : {0.0f, 0.35f}) {
        Tone t = swept(osc(Wave::kSaw, 180, at, 0.16f, held(0.01f, 0.05f, 0.8f, 0.05f), 1.0f), 150);
        // At 45 Hz and a depth of 0.8 the level almost closes about seven times within each 0.16
        // second grunt, so it snorts rather than hums.
        t.trem_hz = 45;
        t.trem_depth = 0.8f;
        render(b, filtered(t, bp(500, 2.0f)));
        t.gain = 0.6f;
        render(b, filtered(t, bp(1100, 3.0f)));
        render(b, noise(at, 0.15f, held(0.01f, 0.05f, 0.7f, 0.05f), lp(700), 0.15f, 91 + uint32_t(at * 10)));
    }
    return b;
}

// [SECTION] Car, train, helicopter

Buffer rev(float f_rest, float f_peak, bool double_blip) {
    Buffer b = mono(1.3f);
    engine_voice(b, 0.0f, 0.28f, f_rest, f_peak, held(0.02f, 0.0f, 1.0f, 0.04f), 0.7f);
    // The fall starts 0.02 seconds before the rise ends, so no gap is heard at the peak. It
    // settles 20 percent above the start: 50 up to 160 and back to 60 for the first car sound.
    engine_voice(b, 0.26f, 0.8f, f_peak, f_rest * 1.2f, held(0.02f, 0.4f, 0.6f, 0.2f), 0.7f);
    if (double_blip)
        engine_voice(b, 0.5f, 0.2f, f_peak * 0.8f, f_peak * 1.1f, held(0.03f, 0.0f, 1.0f, 0.1f), 0.4f);
    render(b, noise(0.0f, 0.9f, held(0.02f, 0.3f, 0.5f, 0.2f), lp(600), 0.08f, 101));
    return b;
}
Buffer rev1() { return rev(50, 160, false); }
Buffer rev2() { return rev(70, 220, false); }
Buffer rev3() { return rev(55, 180, true); }

// One second of idle engine at 60 Hz; the car's pitch moves it. Whole cycles of every
// periodic part fit the loop, so the fold adds no phasing.
Buffer engine_loop() {
    Buffer b = mono(1.25f);
    Envelope flat = held(0.0f, 0.0f, 1.0f, 0.0f);
    // An end pitch of 0 keeps the engine steady. The saw at 60, the pulse at 120 and the sine at
    // 30 all complete whole cycles in one second; at 61 the sine would make 30.5 and the seam
    // would be heard.
    engine_voice(b, 0.0f, 1.25f, 60, 0, flat, 0.7f);
    render(b, noise(0.0f, 1.25f, flat, lp(600), 0.06f, 111, 1100));
    return b;
}

Buffer skid_loop() {
    Buffer b = mono(1.3f);
    Envelope flat = held(0.0f, 0.0f, 1.0f, 0.0f);
    // The same rule holds here: 1.3 seconds less the 0.3 fold is one second, and the tones, the 5
    // Hz vibrato and the 13 Hz flutter all fit it in whole cycles.
    render(b, vib(osc(Wave::kSine, 1100, 0.0f, 1.3f, flat, 0.35f), 5, 0.4f));
    render(b, vib(osc(Wave::kSine, 1650, 0.0f, 1.3f, flat, 0.12f), 5, 0.4f));
    Tone hiss = noise(0.0f, 1.3f, flat, bp(1800, 3.0f), 0.8f, 121);
    hiss.trem_hz = 13;
    hiss.trem_depth = 0.3f;
    render(b, hiss);
    render(b, noise(0.0f, 1.3f, flat, lp(500), 0.3f, 122));
    return b;
}

Buffer train() {
    Buffer b = mono(5.0f);
    // The rumble swells for a second and fades for 1.4 after its gate, ending at 4.9 of the 5
    // seconds.
    render(b, noise(0.0f, 3.5f, held(1.0f, 0.1f, 1.0f, 1.4f), lp(250, 0.7f), 0.9f, 131));
    render(b, noise(0.0f, 3.5f, held(1.2f, 0.1f, 1.0f, 1.2f), bp(700, 0.8f), 0.15f, 132));
    for (int k = 0; k < 9; ++k) {
        // One pair of wheel clacks every half second. The loudness factor below is 0.24 for the
        // first at 0.3, 0.96 at 2.3 and 0.16 for the last at 4.3, so it never goes negative; more
        // clacks or a later start could change that.
        float at = 0.3f + 0.5f * k;
        float near = 1.0f - std::abs(at - 2.2f) / 2.5f;  // louder as it passes
        for (float off : {0.0f, 0.12f}) {
            render(b, noise(at + off, 0.03f, pluck(0.02f, 0.001f), bp(2500, 2.0f), 0.5f * near, 140 + uint32_t(k)));
            render(b, osc(Wave::kSine, 420, at + off, 0.1f, pluck(0.03f, 0.001f), 0.3f * near));
        }
    }
    Envelope toot = held(0.04f, 0.1f, 0.9f, 0.15f);
    for (float at : {0.1f, 1.1f}) {
        // The first toot is short and the second long, each sounding the same three-note major
        // chord.
        float len = at < 1.0f ? 0.35f : 0.8f;
        for (float hz : {220.0f, 277.2f, 329.6f}) render(b, filtered(osc(Wave::kSaw, hz, at, len, toot, 0.25f), lp(1500)));
    }
    return b;
}

Buffer rotor_loop() {
    Buffer b = mono(1.2f);
    // 12 blade passes a second; each a puff of low noise with a thump under it.
    for (int k = 0; k < 15; ++k) {
        float at = float(k) / 12.0f;
        // Seeds repeat after twelve, so puffs 12 to 14 carry the same noise as 0 to 2, the ones
        // they are blended with at the loop's seam.
        render(b, noise(at, 0.06f, pluck(0.03f, 0.005f), lp(900, 0.8f), 0.9f, 150 + uint32_t(k % 12)));
        render(b, osc(Wave::kSine, 55, at, 0.06f, pluck(0.035f, 0.004f), 0.6f));
    }
    Envelope flat = held(0.0f, 0.0f, 1.0f, 0.0f);
    render(b, noise(0.0f, 1.2f, flat, lp(300), 0.25f, 170));
    render(b, osc(Wave::kSine, 1450, 0.0f, 1.2f, flat, 0.03f));
    return b;
}

Buffer knock() {
    Buffer b = mono(0.25f);
    render(b, swept(osc(Wave::kSine, 240, 0.0f, 0.2f, pluck(0.04f, 0.001f), 0.8f), 200));
    render(b, osc(Wave::kSine, 610, 0.0f, 0.1f, pluck(0.02f, 0.001f), 0.4f));
    render(b, noise(0.0f, 0.02f, pluck(0.01f, 0.0005f), bp(1200, 1.5f), 0.5f, 181));
    return b;
}

Buffer shutter() {
    Buffer b = mono(0.35f);
    render(b, noise(0.0f, 0.02f, pluck(0.01f, 0.0005f), hp(2500), 0.9f, 191));
    render(b, osc(Wave::kSquare, 900, 0.0f, 0.02f, pluck(0.005f, 0.0005f), 0.3f));
    // A soft whirr fills the time between the two clicks, at 0 and 0.12, so they read as one
    // mechanism opening and closing.
    render(b, noise(0.02f, 0.1f, held(0.01f, 0.05f, 0.5f, 0.03f), bp(1500, 4.0f), 0.3f, 192));
    render(b, noise(0.12f, 0.02f, pluck(0.012f, 0.0005f), hp(1800), 0.9f, 193));
    render(b, osc(Wave::kSine, 1200, 0.12f, 0.03f, pluck(0.008f, 0.0005f), 0.3f));
    return b;
}

Buffer bell() {
    Buffer b = mono(1.6f);
    // The strikes overlap on purpose: with a tau of 0.3, about a quarter of one is still ringing
    // when the next lands 0.4 seconds later.
    for (float at : {0.0f, 0.4f, 0.8f}) bell_hit(b, 1100, at, 0.3f, 0.6f);
    return b;
}

Buffer score_in() {
    Buffer b = mono(0.7f);
    render(b, swept(osc(Wave::kSine, 180, 0.0f, 0.5f, pluck(0.12f), 1.0f), 55, 0.2f));
    render(b, noise(0.0f, 0.08f, pluck(0.03f, 0.001f), lp(1500), 0.5f, 201));
    bell_hit(b, midi_hz(91), 0.02f, 0.2f, 0.35f, 2.0f);
    return b;
}

// [SECTION] Menu and Floopy

Buffer menu_click() {
    Buffer b = mono(0.09f);
    render(b, swept(osc(Wave::kSine, 880, 0.0f, 0.08f, pluck(0.02f, 0.0005f), 0.8f), 820));
    render(b, osc(Wave::kTriangle, 1760, 0.0f, 0.04f, pluck(0.01f, 0.0005f), 0.3f));
    render(b, noise(0.0f, 0.01f, pluck(0.004f, 0.0003f), bp(2500), 0.3f, 211));
    return b;
}

Buffer jump() {
    Buffer b = mono(0.2f);
    Tone t = swept(osc(Wave::kSquare, 320, 0.0f, 0.1f, held(0.002f, 0.03f, 0.7f, 0.05f), 0.5f), 720);
    t.duty = 0.25f;
    render(b, filtered(t, lp(5000)));
    return b;
}

Buffer floopy_pipe() {
    Buffer b = mono(0.45f);
    // The same two notes as the coin, but on a triangle wave, so it sounds softer.
    blip(b, Wave::kTriangle, midi_hz(83), midi_hz(88), 0.0f, 0.06f, 0.07f, 0.7f);
    render(b, osc(Wave::kSine, midi_hz(100), 0.06f, 0.25f, pluck(0.04f), 0.15f));
    return b;
}

Buffer floopy_start() {
    Buffer b = mono(0.75f);
    static constexpr int kNotes[] = {79, 84, 88};
    for (int i = 0; i < 3; ++i) {
        float len = i == 2 ? 0.3f : 0.09f;
        Tone t = osc(Wave::kSquare, midi_hz(float(kNotes[i])), 0.1f * i, len, held(0.003f, 0.05f, 0.7f, 0.1f), 0.4f);
        t.duty = 0.25f;
        // Only the last note, which is also the longest, gets vibrato; on the short ones it would
        // not have time to complete a cycle.
        if (i == 2) t = vib(t, 6, 0.2f);
        render(b, filtered(t, lp(6000)));
    }
    render(b, osc(Wave::kTriangle, midi_hz(67), 0.0f, 0.5f, held(0.003f, 0.1f, 0.6f, 0.1f), 0.35f));
    return b;
}

Buffer floopy_die() {
    Buffer b = mono(0.95f);
    render(b, noise(0.0f, 0.05f, pluck(0.03f, 0.001f), lp(2000), 0.6f, 221));
    // The fall begins 0.05 seconds in, after the thud, and slides from 900 down to 120 Hz with a
    // wide wobble.
    Tone fall = vib(swept(osc(Wave::kSquare, 900, 0.05f, 0.6f, held(0.005f, 0.1f, 0.8f, 0.2f), 0.45f), 120), 8, 1.0f);
    render(b, filtered(fall, lp(4000)));
    return b;
}

Buffer coin_rain() {
    Buffer b = mono(1.6f);
    static constexpr int kScale[] = {83, 85, 88, 90, 93};
    Rng r(231);
    for (int i = 0; i < 18; ++i) {
        float at = r.range(0.0f, 1.2f);
        int n = kScale[r.next() % 5];
        // Each drop leaps five semitones, the same step as the coin sound, from a random note of a
        // five-note scale, so overlapping drops do not clash.
        blip(b, Wave::kSquare, midi_hz(float(n)), midi_hz(n + 5.0f), at, 0.03f, 0.05f, r.range(0.2f, 0.4f));
    }
    return b;
}

Buffer buy() {
    Buffer b = mono(0.9f);
    render(b, noise(0.0f, 0.03f, pluck(0.015f, 0.0005f), bp(3000, 1.5f), 0.6f, 241));
    render(b, osc(Wave::kSine, 200, 0.0f, 0.06f, pluck(0.03f, 0.001f), 0.6f));
    bell_hit(b, midi_hz(96), 0.08f, 0.25f, 0.5f, 1.41f);
    bell_hit(b, midi_hz(100), 0.16f, 0.3f, 0.5f, 1.41f);
    return b;
}

Buffer car_nav() {
    Buffer b = mono(0.2f);
    render(b, noise(0.0f, 0.09f, held(0.03f, 0.05f, 0.6f, 0.05f), bp(800, 1.5f, 3000), 0.7f, 251));
    render(b, osc(Wave::kSine, 1500, 0.0f, 0.05f, pluck(0.01f, 0.0005f), 0.3f));
    return b;
}

Buffer back() {
    Buffer b = mono(0.3f);
    // The step goes down seven semitones, where the coin's goes up, so it is heard as leaving
    // rather than gaining.
    blip(b, Wave::kTriangle, midi_hz(88), midi_hz(81), 0.0f, 0.05f, 0.05f, 0.7f);
    render(b, osc(Wave::kSine, midi_hz(93), 0.05f, 0.15f, pluck(0.04f), 0.15f));
    return b;
}

Buffer ticket_collect() {
    Buffer b = mono(0.9f);
    static constexpr int kNotes[] = {84, 88, 91, 96};
    for (int i = 0; i < 4; ++i) {
        // The last note gets a longer tau and rings on, while the first three stay short enough to
        // be told apart.
        float tau = i == 3 ? 0.2f : 0.06f;
        render(b, osc(Wave::kTriangle, midi_hz(float(kNotes[i])), 0.06f * i, tau * 6, pluck(tau), 0.4f));
        bell_hit(b, midi_hz(float(kNotes[i])), 0.06f * i, tau, 0.2f, 3.5f);
    }
    render(b, noise(0.0f, 0.5f, held(0.1f, 0.2f, 0.3f, 0.2f), hp(6000), 0.08f, 261));
    return b;
}

Buffer play_sound() {
    Buffer b = mono(1.0f);
    // The whoosh rises to the moment its gate ends at 0.2, exactly when the chord and the thump
    // come in.
    render(b, noise(0.0f, 0.2f, held(0.15f, 0.02f, 1.0f, 0.05f), bp(400, 1.5f, 4000), 0.6f, 271));
    for (int n : {72, 76, 79, 84}) {
        Tone t = osc(Wave::kSquare, midi_hz(float(n)), 0.2f, 0.3f, held(0.005f, 0.2f, 0.5f, 0.3f), 0.2f);
        render(b, filtered(t, lp(3000)));
    }
    render(b, swept(osc(Wave::kSine, 150, 0.2f, 0.3f, pluck(0.08f), 0.8f), 50, 0.1f));
    return b;
}

Buffer select_sound() {
    Buffer b = mono(0.45f);
    render(b, fm(osc(Wave::kSine, midi_hz(84), 0.0f, 0.07f, held(0.002f, 0.03f, 0.7f, 0.02f), 0.6f), 2.0f, 1.0f, 0.0f));
    render(b, fm(osc(Wave::kSine, midi_hz(91), 0.07f, 0.3f, pluck(0.08f), 0.6f), 2.0f, 1.0f, 0.0f));
    return b;
}

Buffer wobble() {
    Buffer b = mono(0.65f);
    render(b, vib(osc(Wave::kSine, 260, 0.0f, 0.6f, pluck(0.18f, 0.005f), 0.9f), 9, 2.5f));
    render(b, vib(osc(Wave::kTriangle, 520, 0.0f, 0.4f, pluck(0.1f, 0.005f), 0.25f), 9, 2.5f));
    return b;
}

// The names are lookup keys and must match the strings the scenes ask for. For loops the fourth
// value is the overlap in seconds, and the recipe must be that much longer than the loop it
// yields: the engine renders 1.25 and folds 0.25 to get one second.
const Recipe kRecipes[] = {
    // FxManager
    {"coinSound", coin_sound},
    {"pow", pow_sound},
    {"boing", boing},
    {"horn", horn},
    {"popoUp", popo_up},
    {"whip", whip},
    {"click", click, Finish::kOneShot, 0.0f, 0.8f},
    {"newbestSound", newbest},
    {"bomb", bomb},
    {"shutter", shutter},
    {"bell", bell},
    {"explosion1", explosion1},
    {"explosion2", explosion2},
    {"explosion3", explosion3},
    {"ouch1", ouch1},
    {"ouch2", ouch2},
    {"ouch3", ouch3},
    {"peopleVoice1", people_voice1, Finish::kLoop, 0.3f},
    {"peopleVoice2", people_voice2, Finish::kLoop, 0.3f},
    // Animals' own voices
    {"cow", cow},
    {"sheep", sheep},
    {"dog", dog},
    {"chicken", chicken},
    {"duck", duck},
    {"pig", pig},
    // The car, trains, helicopter, props, HUD
    {"rev1", rev1},
    {"rev2", rev2},
    {"rev3", rev3},
    {"engine", engine_loop, Finish::kLoop, 0.25f},
    {"skid", skid_loop, Finish::kLoop, 0.3f},
    {"train", train},
    {"rotor", rotor_loop, Finish::kLoop, 0.2f},
    {"knock", knock},
    {"scoreIn", score_in},
    // Menu and Floopy
    {"menuClick", menu_click, Finish::kOneShot, 0.0f, 0.8f},
    {"jump", jump},
    {"floopyPipe", floopy_pipe},
    {"floopyStart", floopy_start},
    {"floopyDie", floopy_die},
    {"coinRain", coin_rain},
    {"buy", buy},
    {"carNav", car_nav},
    {"back", back},
    {"ticketCollect", ticket_collect},
    {"play", play_sound},
    {"selectsound", select_sound},
    {"wobble", wobble},
    // Music
    {"menuMusic", menu_music, Finish::kMusic, 0.0f, 0.8f},
    {"runMusic", run_music, Finish::kMusic, 0.0f, 0.8f},
    // The rewarded-video clip
    {"videoJingle", video_jingle, Finish::kOneShot, 0.0f, 0.8f},
};

}  // namespace

// The count is written without a check, so the pointer must be valid. The returned table is static
// and is not the caller's to free.
const Recipe* recipes(size_t* count) {
    *count = std::size(kRecipes);
    return kRecipes;
}

}  // namespace qv::sound_recipes
