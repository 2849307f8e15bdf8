// Note sequencer: pattern parsing and rendering of tracks into a wrapping buffer.
#include "platform/audio/sequencer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace qv::synth {

// Turns pattern text into timed notes and mixes them into one loop buffer. add_pattern() and
// add_chord() append notes measured in beats; render() makes a buffer of the song's length and has
// render_track() mix each track into it. Beats become seconds only while rendering, so a new tempo
// needs no change to the notes. The length is rounded to whole frames: 64 beats at 120 bpm and
// 44100 Hz give 1411200.
size_t Song::frames() const {
    return size_t(std::lround(double(beats) * 60.0 / double(bpm) * double(rate)));
}

int note_number(std::string_view s) {
    if (s.size() < 2) return -1;
    static constexpr int kBase[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    // Setting this bit turns an ASCII capital into its small letter, so "C4" and "c4" are the same
    // note.
    char l = char(s[0] | 0x20);
    if (l < 'a' || l > 'g') return -1;
    int n = kBase[l - 'a'];
    size_t i = 1;
    if (s[i] == '#') { ++n; ++i; }
    else if (s[i] == 'b' && i + 1 < s.size()) { --n; ++i; }
    bool neg = false;
    if (i < s.size() && s[i] == '-') { neg = true; ++i; }
    if (i >= s.size()) return -1;
    int oct = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        oct = oct * 10 + (s[i] - '0');
    }
    if (neg) oct = -oct;
    // Octave -1 starts at 0, so "c4" is 5 * 12 + 0 = 60 and "bb3" is 4 * 12 + 10 = 58.
    return (oct + 1) * 12 + n;
}

float add_pattern(Track& track, std::string_view p, float start_beat, float step, float velocity,
                  int transpose) {
    float beat = start_beat;
    Note* last = nullptr;
    size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && (p[i] == ' ' || p[i] == '\n' || p[i] == '|')) ++i;
        if (i >= p.size()) break;
        size_t j = i;
        while (j < p.size() && p[j] != ' ' && p[j] != '\n' && p[j] != '|') ++j;
        std::string_view tok = p.substr(i, j - i);
        i = j;
        if (tok == "-") {
            // With a step of 0.5, "c4 - -" makes one note of 1.5 beats.
            if (last) last->beats += step;
        } else if (tok == ".") {
            // A rest ends the note, so a "-" after it only passes time.
            last = nullptr;
        } else if (tok == "x" || tok == "o") {
            // The pitch of 60 doesn't affect the sound of an unpitched instrument, and transpose
            // is not applied to hits.
            track.notes.push_back({beat, step, 60.0f, velocity * (tok == "x" ? 1.0f : 0.55f)});
            last = &track.notes.back();
        } else {
            int n = note_number(tok);
            assert(n >= 0 && "bad note in a pattern");
            track.notes.push_back({beat, step, float(n + transpose), velocity});
            // Taken anew after each push_back, since growing the vector may move the notes and
            // leave an older pointer dangling.
            last = &track.notes.back();
        }
        beat += step;
    }
    return beat;
}

void add_chord(Track& track, float beat, float beats, std::initializer_list<int> midi,
               float velocity) {
    for (int m : midi) track.notes.push_back({beat, beats, float(m), velocity});
}

void render_track(const Song& song, const Track& track, int track_index, Buffer& out) {
    const Instrument& ins = track.instrument;
    const float spb = song.seconds_per_beat();
    // Songs repeat themselves: each distinct note (pitch, length, velocity) is rendered once
    // and mixed in wherever it occurs.
    struct Cached {
        float midi, beats, velocity;
        Buffer sound;
    };
    std::vector<Cached> cache;
    for (const Note& n : track.notes) {
        Cached* c = nullptr;
        for (Cached& k : cache)
            if (k.midi == n.midi && k.beats == n.beats && k.velocity == n.velocity) c = &k;
        if (!c) {
            const float f = midi_hz(n.midi);
            const float gate = n.beats * spb * ins.gate_scale;
            // The buffer must reach the end of the layer that finishes last, counting its delayed
            // start.
            float len = 0.0f;
            for (const Tone& layer : ins.layers) len = std::max(len, layer.start + layer.env.length(gate));
            Buffer b(song.rate, song.channels, len, false);
            for (const Tone& layer : ins.layers) {
                Tone t = layer;
                t.gate = gate;
                if (ins.pitched) {
                    // A layer with freq 2 on a 440 Hz note sounds at 880 Hz.
                    t.freq *= f;
                    if (t.freq_end > 0.0f) t.freq_end *= f;
                }
                t.gain *= n.velocity * ins.gain;
                t.pan = std::clamp(layer.pan + ins.pan, -1.0f, 1.0f);
                // The seed depends on the layer, the note's place in the cache and the track, not
                // on chance, so rendering the same song again gives the same seeds.
                t.seed = layer.seed * 2654435761u + uint32_t(cache.size()) * 40503u +
                         uint32_t(track_index) * 977u;
                render(b, t);
            }
            cache.push_back({n.midi, n.beats, n.velocity, std::move(b)});
            c = &cache.back();
        }
        mix(out, c->sound, n.beat * spb);
    }
}

Buffer render(const Song& song) {
    Buffer out = Buffer::frames_long(song.rate, song.channels, song.frames(), true);
    for (size_t i = 0; i < song.tracks.size(); ++i) render_track(song, song.tracks[i], int(i), out);
    return out;
}

}  // namespace qv::synth
