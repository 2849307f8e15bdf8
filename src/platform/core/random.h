// The one random generator of the game (xoshiro128**), seedable so runs replay.
#pragma once

#include <cstdint>

#include "platform/core/math.h"

namespace qv {

class Random {
public:
    explicit Random(uint64_t seed = 0x51ed2701u) { reseed(seed); }
    void reseed(uint64_t seed);
    uint32_t next_u32();

    // Integer in [a, b): includes a, excludes b; a when b <= a.
    int range(int a, int b);
    // Float in [a, b], both ends included.
    float range(float a, float b);
    float value() { return range(0.0f, 1.0f); }
    Vec3 inside_unit_sphere();
    Vec3 on_unit_sphere();

private:
    uint32_t s_[4];
};

}  // namespace qv
