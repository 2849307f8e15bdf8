// xoshiro128** seeded through splitmix64.
#include "platform/core/random.h"

#include <bit>

namespace qv {

// Stretches one 64-bit seed into four state words, which next_u32 then steps. The ranges and
// sphere points all draw from that one stream, so repeating a sequence takes the same seed and the
// same order of calls.
void Random::reseed(uint64_t seed) {
    for (auto& s : s_) {
        seed += 0x9e3779b97f4a7c15ull;
        uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        s = uint32_t((z ^ (z >> 31)) >> 16);
    }
    // An all-zero state would produce zeros for ever.
    if (!(s_[0] | s_[1] | s_[2] | s_[3])) s_[0] = 1;
}

uint32_t Random::next_u32() {
    uint32_t result = std::rotl(s_[1] * 5, 7) * 9;
    uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = std::rotl(s_[3], 11);
    return result;
}

int Random::range(int a, int b) {
    if (b <= a) return a;
    uint64_t span = uint64_t(int64_t(b) - int64_t(a));
    // Multiply and shift maps the draw onto [a, b), b excluded: with a span of 10, 0x80000000
    // gives a + 5.
    return int(int64_t(a) + int64_t((uint64_t(next_u32()) * span) >> 32));
}

float Random::range(float a, float b) {
    // 24 bits over 2^24 - 1 steps, so both ends can come up.
    float u = float(next_u32() >> 8) / float((1u << 24) - 1);
    return a + (b - a) * u;
}

Vec3 Random::inside_unit_sphere() {
    for (;;) {
        Vec3 p{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
        // Rejecting the cube's corners keeps the points uniform; each retry uses three more draws.
        if (dot(p, p) <= 1.0f) return p;
    }
}

Vec3 Random::on_unit_sphere() {
    for (;;) {
        Vec3 p = inside_unit_sphere();
        float l = length(p);
        if (l > 1e-3f) return p / l;
    }
}

}  // namespace qv
