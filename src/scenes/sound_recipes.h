// The recipes behind the sound set: one small function per clip, kept apart from the set's
// bookkeeping. Internal to src/scenes; the game asks SoundSet for clips.
#pragma once

#include "platform/audio/sequencer.h"
#include "platform/audio/synth.h"

namespace qv::sound_recipes {

inline constexpr int kRate = 44100;

enum class Finish : uint8_t {
    kOneShot,  // faded ends
    kLoop,     // rendered `xfade` longer, then folded into a seamless loop
    kMusic,    // a wrapping buffer: already seamless
};

struct Recipe {
    const char* name;
    synth::Buffer (*make)();
    Finish finish = Finish::kOneShot;
    float xfade = 0.0f;  // seconds, for kLoop
    float level = 1.0f;  // loudness relative to the set's target
};

// Every clip of the set, in export order.
const Recipe* recipes(size_t* count);

// The songs and the video jingle (music_recipes.cpp).
synth::Buffer menu_music();
synth::Buffer run_music();
synth::Buffer video_jingle();

}  // namespace qv::sound_recipes
