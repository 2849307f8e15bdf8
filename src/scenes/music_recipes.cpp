// The music, written as notes: the menu's radio tune, the run's tune and the video clip's
// five-second jingle.
// Bright toy-box instruments (square leads, toy piano, triangle bass, chip drums); each song
// is a whole number of bars rendered into a wrapping buffer, so it loops without a seam.
#include "scenes/sound_recipes.h"

namespace qv::sound_recipes {

namespace {

using namespace synth;

// Notes are semitone numbers with 60 as middle C, so adding 12 anywhere below moves a note up an
// octave.
struct Chord {
    int bass;      // root, bass octave
    int tones[3];  // close voicing around middle C
};

// What ratio means depends on the instrument: the pitched ones pass multiples of the played note
// (0.5 is an octave down), while the drums pass plain frequencies such as 150, or 0 for noise,
// which has no pitch.
Tone layer(Wave w, float ratio, Envelope env, float gain) {
    Tone t;
    t.wave = w;
    t.freq = ratio;
    t.env = env;
    t.gain = gain;
    return t;
}

// The triangle an octave below gives the thin square some body, and the low-pass takes the edge
// off its upper harmonics. Both layers share one envelope so they start and stop as a single
// voice.
Instrument square_lead(float duty, float gain, float pan) {
    Tone t = layer(Wave::kSquare, 1.0f, Envelope::adsr(0.005f, 0.08f, 0.6f, 0.06f), 1.0f);
    t.duty = duty;
    t.vibrato_hz = 5.5f;
    t.vibrato_semis = 0.12f;
    t.filter = {FilterType::kOnePoleLow, 5000.0f, 0.0f, 0.7f};
    Tone sub = layer(Wave::kTriangle, 0.5f, Envelope::adsr(0.005f, 0.08f, 0.6f, 0.06f), 0.35f);
    return {{t, sub}, true, 0.8f, gain, pan};
}

// The FM index falls from 1.2 to 0, so a note starts bright and metallic and decays into a plain
// sine. The short triangle an octave up is the hammer's click.
Instrument toy_piano(float gain, float pan) {
    Tone t = layer(Wave::kSine, 1.0f, Envelope::exp(0.002f, 0.25f, 0.05f), 1.0f);
    t.fm_ratio = 3.5f;
    t.fm_index = 1.2f;
    t.fm_index_end = 0.0f;
    Tone click = layer(Wave::kTriangle, 2.0f, Envelope::exp(0.001f, 0.04f), 0.2f);
    return {{t, click}, true, 0.9f, gain, pan};
}

// The ratio of 2 makes it sound an octave above the written note. The FM index stops at 0.2, not
// 0, so a little of the bell colour stays in the tail.
Instrument glock(float gain, float pan) {
    Tone t = layer(Wave::kSine, 2.0f, Envelope::exp(0.001f, 0.35f, 0.1f), 1.0f);
    t.fm_ratio = 3.01f;
    t.fm_index = 1.0f;
    t.fm_index_end = 0.2f;
    return {{t}, true, 1.0f, gain, pan};
}

// A duty of 0.125 gives a thin, nasal pulse, and the 0.06 decay keeps fast repeated notes apart.
Instrument chip_arp(float gain, float pan) {
    Tone t = layer(Wave::kSquare, 1.0f, Envelope::exp(0.001f, 0.06f, 0.02f), 1.0f);
    t.duty = 0.125f;
    t.filter = {FilterType::kOnePoleLow, 6000.0f, 0.0f, 0.7f};
    return {{t}, true, 0.9f, gain, pan};
}

// The slow 0.15 attack and the 1200 low-pass keep the saw behind the lead.
Instrument pad(float gain, float pan) {
    Tone t = layer(Wave::kSaw, 1.0f, Envelope::adsr(0.15f, 0.3f, 0.7f, 0.3f), 1.0f);
    t.filter = {FilterType::kLowPass, 1200.0f, 0.0f, 0.7f};
    t.vibrato_hz = 4.0f;
    t.vibrato_semis = 0.05f;
    return {{t}, true, 0.95f, gain, pan};
}

// The sine doubles the note at the same pitch, so the fundamental stays firm whichever wave is
// chosen. Pan is fixed at the centre.
Instrument bass(Wave w, float gain) {
    Tone t = layer(w, 1.0f, Envelope::adsr(0.004f, 0.1f, 0.7f, 0.04f), 1.0f);
    t.filter = {FilterType::kLowPass, 900.0f, 0.0f, 0.9f};
    Tone sub = layer(Wave::kSine, 1.0f, Envelope::adsr(0.004f, 0.1f, 0.8f, 0.04f), 0.5f);
    return {{t, sub}, true, 0.8f, gain, 0.0f};
}

// The thump is a sine dropping from 150 to 45 in 0.08 s; the high-passed noise burst only adds the
// beater's click at the front.
Instrument kick(float gain) {
    Tone body = layer(Wave::kSine, 150.0f, Envelope::exp(0.001f, 0.12f), 1.0f);
    body.freq_end = 45.0f;
    body.sweep_time = 0.08f;
    body.gate = 0.4f;
    Tone tick = layer(Wave::kNoise, 0.0f, Envelope::exp(0.0005f, 0.004f), 0.3f);
    tick.filter = {FilterType::kHighPass, 3000.0f, 0.0f, 0.7f};
    return {{body, tick}, false, 1.0f, gain, 0.0f};
}

Instrument snare(float gain, float pan) {
    Tone rattle = layer(Wave::kNoise, 0.0f, Envelope::exp(0.001f, 0.08f), 1.0f);
    rattle.filter = {FilterType::kBandPass, 1800.0f, 0.0f, 0.8f};
    Tone body = layer(Wave::kTriangle, 200.0f, Envelope::exp(0.001f, 0.05f), 0.6f);
    body.freq_end = 160.0f;
    return {{rattle, body}, false, 1.0f, gain, pan};
}

// tau is the decay time and sets the kind of hat: about 0.02 sounds closed, 0.08 sounds open.
Instrument hat(float tau, float gain, float pan) {
    Tone t = layer(Wave::kNoise, 0.0f, Envelope::exp(0.0005f, tau), 1.0f);
    t.filter = {FilterType::kHighPass, 8000.0f, 0.0f, 0.7f};
    return {{t}, false, 1.0f, gain, pan};
}

Track track(Instrument i) { return Track{std::move(i), {}}; }

// Eight steps a bar, one eighth note each; "x" hits, "o" soft hits, "." rests.
void drum_bar(Track& t, int bar, const char* pattern) { add_pattern(t, pattern, bar * 4.0f, 0.5f); }

// The lead is passed apart from song.tracks because only it gets the echo; putting it in both
// places would play it twice. Its index is the one after the last track, so it does not share a
// number with another.
Buffer render_song(const Song& song, const Track& lead, float echo_beats) {
    Buffer out = render(song);
    Buffer wet = Buffer::frames_long(song.rate, song.channels, song.frames(), true);
    render_track(song, lead, int(song.tracks.size()), wet);
    // The lead's echo: three taps, each quieter, wrapping round the loop like everything else.
    float g = 1.0f;
    // The k = 0 pass is the dry lead at full gain, and the echoes follow at 0.35, about 0.12 and
    // about 0.04. With echo_beats at 0 all four land on the same spot and add up to about 1.5
    // times the lead's level.
    for (int k = 0; k < 4; ++k, g *= 0.35f) mix(out, wet, float(k) * echo_beats * song.seconds_per_beat(), g);
    return out;
}

}  // namespace

// 128 bpm, 16 bars: exactly 30 s. I V vi IV, then IV V iii vi into the home stretch.
Buffer menu_music() {
    const Chord C{48, {60, 64, 67}}, G{43, {59, 62, 67}}, Am{45, {60, 64, 69}},
        F{41, {60, 65, 69}}, Em{40, {59, 64, 67}};
    const Chord bars[16] = {C, G, Am, F, C, G, F, G, F, G, Em, Am, F, G, C, C};

    // The length is in beats, 16 bars of 4. It has to agree with bars[], the loop below and the
    // lead's pattern, or the loop point falls off the bar line.
    Song song{128.0f, 64, kRate, 2, {}};
    Track lead = track(square_lead(0.25f, 0.26f, 0.1f));
    // Each token lasts half a beat, so a bar needs exactly eight of them; one too many or too few
    // shifts everything after it against the chords.
    add_pattern(lead,
                "e5 - g5 - c6 - g5 e5 | d5 - g5 - b5 - a5 g5 | c5 - e5 - a5 - g5 e5 | f5 - a5 - c6 - - . |"
                "e5 g5 c6 g5 e6 - d6 c6 | b5 - d6 - g5 - a5 b5 | c6 - a5 - f5 - a5 c6 | d6 - b5 - g5 - . . |"
                "a5 a5 c6 a5 f6 - e6 c6 | d6 d6 b5 g5 d6 - c6 b5 | g5 - b5 - e6 - d6 b5 | c6 - e6 - a5 - - . |"
                "f5 a5 c6 f6 e6 - c6 a5 | g5 b5 d6 g6 f6 - d6 b5 | e6 - c6 - g5 - e5 g5 | c6 - - - . . . .",
                0.0f, 0.5f);

    Track keys = track(toy_piano(0.11f, -0.25f));
    Track chime = track(glock(0.1f, 0.35f));
    Track low = track(bass(Wave::kTriangle, 0.4f));
    Track bd = track(kick(0.8f));
    Track sd = track(snare(0.38f, -0.05f));
    Track hh = track(hat(0.02f, 0.12f, 0.2f));
    for (int b = 0; b < 16; ++b) {
        const Chord& c = bars[b];
        const float at = b * 4.0f;
        const bool second_half = b >= 8;
        // Steps are eighths, so the chords fall on beats 0, 1.5 and 3 of the bar, a 3-3-2 rhythm.
        // The last one is held a full beat to reach the bar line.
        for (float step : {0.0f, 3.0f, 6.0f}) {
            float len = step == 6.0f ? 1.0f : 0.75f;
            for (int n : c.tones) keys.notes.push_back({at + step * 0.5f, len, float(n), 1.0f});
        }
        // Semitones above the chord's root, with -1 for a rest, since 0 is a real note. Over C
        // (48) the bar plays 48, rest, 48, 60, 55, rest, 60, 55.
        static constexpr int kBass[8] = {0, -1, 0, 12, 7, -1, 12, 7};
        for (int s = 0; s < 8; ++s)
            if (kBass[s] >= 0) low.notes.push_back({at + s * 0.5f, 0.5f, float(c.bass + kBass[s]), 1.0f});
        if (second_half) {
            // Up and back through the chord an octave higher, one note a beat: C gives 72, 76, 79,
            // 76.
            const int arp[4] = {c.tones[0] + 12, c.tones[1] + 12, c.tones[2] + 12, c.tones[1] + 12};
            for (int s = 0; s < 4; ++s) chime.notes.push_back({at + s, 1.0f, float(arp[s]), 1.0f});
        }
        // The second half has a kick on each beat; before that, bars 3 and 7, counting from 0, get
        // a busier pattern to close their phrase.
        drum_bar(bd, b, second_half ? "x . x . x . x ." : (b % 4 == 3 ? "x . . x x . . x" : "x . . . x . . ."));
        // The snare run in the last bar leads back into the first when the song loops.
        drum_bar(sd, b, b == 15 ? ". . x . x x x x" : ". . x . . . x .");
        drum_bar(hh, b, "o x o x o x o x");
    }
    // The list copies the tracks, so it must come after the loop has filled them in.
    song.tracks = {keys, chime, low, bd, sd, hh};
    return render_song(song, lead, 0.75f);
}

// 144 bpm, 20 bars (33.3 s): four bars of arpeggio and drums, then the tune twice over.
Buffer run_music() {
    const Chord D{50, {62, 66, 69}}, A{45, {61, 64, 69}}, Bm{47, {62, 66, 71}},
        G{43, {62, 67, 71}}, Fsm{42, {61, 66, 69}};
    const Chord bars[20] = {D, A, Bm, G, D, A, Bm, G, D, A, G, A, G, A, Fsm, Bm, G, A, D, D};

    Song song{144.0f, 80, kRate, 2, {}};
    Track lead = track(square_lead(0.5f, 0.22f, -0.05f));
    // Starts at beat 16, after the four intro bars, and its 16 bars then run to the end of the 80
    // beats.
    add_pattern(lead,
                "f#5 - a5 - d6 - a5 f#5 | e5 - a5 - c#6 - b5 a5 | d5 - f#5 - b5 - a5 f#5 | g5 - b5 - d6 - - . |"
                "a5 f#5 d6 a5 f#6 - e6 d6 | c#6 - e6 - a5 - b5 c#6 | d6 - b5 - g5 - b5 d6 | e6 - c#6 - a5 - . . |"
                "b5 b5 d6 b5 g6 - f#6 d6 | e6 e6 c#6 a5 e6 - d6 c#6 | a5 - c#6 - f#6 - e6 c#6 | d6 - f#6 - b5 - - . |"
                "g5 b5 d6 g6 f#6 - d6 b5 | a5 c#6 e6 a6 g6 - e6 c#6 | f#6 - d6 - a5 - f#5 a5 | d6 - - - . . . .",
                16.0f, 0.5f);

    Track arp = track(chip_arp(0.08f, 0.3f));
    Track pads = track(pad(0.045f, -0.3f));
    Track low = track(bass(Wave::kSquare, 0.3f));
    Track bd = track(kick(0.8f));
    Track sd = track(snare(0.36f, 0.05f));
    Track hh = track(hat(0.018f, 0.11f, -0.2f));
    Track oh = track(hat(0.08f, 0.07f, 0.25f));
    for (int b = 0; b < 20; ++b) {
        const Chord& c = bars[b];
        const float at = b * 4.0f;
        const bool intro = b < 4;
        const bool chorus = b >= 12;
        // Climbs the chord and tops it with the first tone another octave up: D gives 74, 78, 81,
        // 86. Sixteen quarter-beat notes play this four times a bar, the first of each group
        // louder to mark the beat.
        const int cycle[4] = {c.tones[0] + 12, c.tones[1] + 12, c.tones[2] + 12, c.tones[0] + 24};
        for (int s = 0; s < 16; ++s)
            arp.notes.push_back({at + s * 0.25f, 0.25f, float(cycle[s % 4]), s % 4 == 0 ? 1.0f : 0.7f});
        if (chorus)
            for (int n : c.tones) pads.notes.push_back({at, 4.0f, float(n), 1.0f});
        // The bass joins in the third bar, halfway through the intro, bouncing between the root
        // and its octave.
        if (!intro || b >= 2)
            for (int s = 0; s < 8; ++s)
                low.notes.push_back({at + s * 0.5f, 0.5f, float(c.bass + (s % 2 ? 12 : 0)), 1.0f});
        drum_bar(bd, b, intro ? "x . . . x . . ." : "x . . x x . . .");
        if (!intro) drum_bar(sd, b, b == 19 ? ". . x . x x x x" : ". . x . . . x .");
        // A snare roll in the last intro bar announces the tune. The line above skips intro bars,
        // so the two patterns never stack.
        if (b == 3) drum_bar(sd, b, ". . . . x x x x");
        drum_bar(hh, b, "x o x o x o x o");
        // The open hat fills the off-beats, where the closed hat is soft.
        if (chorus) drum_bar(oh, b, ". x . x . x . x");
    }
    song.tracks = {arp, pads, low, bd, sd, hh, oh};
    return render_song(song, lead, 0.75f);
}

// 144 bpm, 3 bars: the video clip's 5 s. A bouncy lead over a driving bass, coin chimes on
// the off-beats and a closing run up to the top; the last bar ends dry so nothing wraps.
Buffer video_jingle() {
    const Chord C{48, {60, 64, 67}}, F{41, {60, 65, 69}}, G{43, {59, 62, 67}};
    const Chord bars[3] = {C, F, G};
    Song song{144.0f, 12, kRate, 2, {}};
    Track lead = track(square_lead(0.25f, 0.24f, 0.0f));
    add_pattern(lead, "c6 - g5 c6 e6 - g6 - | f6 - c6 f6 a6 - g6 f6 | g6 - b5 d6 g6 a6 b6 c7", 0.0f, 0.5f);
    Track chime = track(glock(0.12f, 0.35f));
    Track low = track(bass(Wave::kTriangle, 0.4f));
    Track bd = track(kick(0.8f));
    Track sd = track(snare(0.36f, -0.05f));
    Track hh = track(hat(0.02f, 0.12f, 0.2f));
    for (int b = 0; b < 3; ++b) {
        const Chord& c = bars[b];
        const float at = b * 4.0f;
        // Notes last 0.45 of their 0.5 step, so the repeated bass is detached and the final one is
        // released before the end of the buffer.
        for (int s = 0; s < 8; ++s) low.notes.push_back({at + s * 0.5f, 0.45f, float(c.bass + (s % 2 ? 12 : 0)), 1.0f});
        // Two octaves above the chord and half a beat late, so the chimes answer the beat. The
        // index wraps after three tones: C gives 84, 88, 91, 84.
        for (int s = 0; s < 4; ++s) chime.notes.push_back({at + s + 0.5f, 0.4f, float(c.tones[s % 3] + 24), 1.0f});
        drum_bar(bd, b, "x . . x x . . .");
        drum_bar(sd, b, b == 2 ? ". . x . x x x x" : ". . x . . . x .");
        drum_bar(hh, b, "o x o x o x o x");
    }
    song.tracks = {chime, low, bd, sd, hh};
    // No echo delay, so no repeat of the closing run spills over the end into the start.
    return render_song(song, lead, 0.0f);
}

}  // namespace qv::sound_recipes
