// The game clock. Advanced only by the engine loop, never from the wall clock.
#pragma once

#include <cstdint>

namespace qv {

struct Time {
    // Scaled frame time in seconds; inside a physics step, the fixed step.
    float delta_time() const { return in_fixed_step ? fixed_delta_time : delta; }
    float time_since_level_load() const { return float(time - scene_load_time); }

    float delta = 0;            // scaled duration of this frame (0 while time_scale is 0)
    float unscaled_delta = 0;   // real duration of this frame
    float time_scale = 1;
    float fixed_delta_time = 0.02f;
    float maximum_delta_time = 1.0f / 3.0f;  // caps one frame's scaled time
    double time = 0;            // scaled seconds since start, at the start of this frame
    double unscaled_time = 0;
    double fixed_time = 0;
    double scene_load_time = 0;
    int64_t frame_count = 0;
    int target_frame_rate = -1;  // -1: as fast as vsync allows
    bool in_fixed_step = false;
};

}  // namespace qv
