// Note sequencer for the music: instruments made of synth tones, tracks of notes written as
// short pattern texts, rendered into a wrapping buffer so the song loops without a seam.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/audio/synth.h"

namespace qv::synth {

// Layers sound together for each note. For a pitched instrument a layer's freq and
// freq_end are multiples of the note's frequency; otherwise they are in Hz (drums).
struct Instrument {
    std::vector<Tone> layers;
    bool pitched = true;
    float gate_scale = 0.9f;  // part of a note's length that is held
    float gain = 1.0f;
    float pan = 0.0f;
};

struct Note {
    float beat = 0;
    float beats = 1;
    float midi = 60;
    float velocity = 1;
};

struct Track {
    Instrument instrument;
    std::vector<Note> notes;
};

struct Song {
    float bpm = 120;
    int beats = 64;
    int rate = 44100;
    int channels = 2;
    std::vector<Track> tracks;

    float seconds_per_beat() const { return 60.0f / bpm; }
    size_t frames() const;
};

// "c4" = 60, "f#5", "bb3"; -1 if the text is not a note.
int note_number(std::string_view name);

// One token per step, separated by spaces: a note name, "x" (a hit at full velocity),
// "o" (a soft hit), "." (rest) or "-" (the previous note lasts one more step).
// Returns the beat just after the pattern.
float add_pattern(Track& track, std::string_view pattern, float start_beat, float step_beats,
                  float velocity = 1.0f, int transpose = 0);
void add_chord(Track& track, float beat, float beats, std::initializer_list<int> midi,
               float velocity = 1.0f);

// Renders one track (or all of them) into a loop of exactly the song's length.
void render_track(const Song& song, const Track& track, int track_index, Buffer& out);
Buffer render(const Song& song);

}  // namespace qv::synth
