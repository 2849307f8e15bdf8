// Which shadow casters a kept shadow map holds and when it must be drawn again. Casters
// that have kept their pose for a while (the lands, props at rest) are drawn once into a
// map fitted with a margin around what the view needs; the rest are drawn every frame on
// top of a copy. Pure bookkeeping in light space: no device, no clock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/math.h"

namespace qv {

struct ShadowCaster {
    uint64_t key = 0;   // ShadowCache::key_of(mesh, model): same key, same shadow
    float rect[4] = {};  // light-space x0, y0, x1, y1
    float near_z = 0;    // light-space depth of its end nearest the light
    int triangles = 0;
};

// What the view needs covered this frame, in light space.
struct ShadowNeed {
    float rect[4] = {};        // x0, y0, x1, y1
    float z0 = 0, z1 = 0;      // depth range of the receivers
    float forward[2] = {0, 0};  // the view's forward direction (light x, y), where it will go
};

// The light box of the kept map: square `extent` from (x0, y0), depths zmin to zmax.
struct ShadowFit {
    float x0 = 0, y0 = 0, extent = 0, zmin = 0, zmax = 0;
    bool covers(const float r[4]) const {
        return r[0] >= x0 && r[1] >= y0 && r[2] <= x0 + extent && r[3] <= y0 + extent;
    }
    bool overlaps(const float r[4]) const {
        return r[2] >= x0 && r[0] <= x0 + extent && r[3] >= y0 && r[1] <= y0 + extent;
    }
};

class ShadowCache {
public:
    // Frames a caster must keep its pose before it goes into the kept map.
    static constexpr int kStillFrames = 8;
    // The kept map's box is this much larger than the view needs, the room it moves in.
    static constexpr float kMargin = 1.25f;

    static uint64_t key_of(uint32_t mesh, const Mat4& model);

    // This frame's casters and needs; `map_size` texels across the kept map. True when
    // the kept map must be drawn again (fit() is then new).
    bool update(std::span<const ShadowCaster> casters, const ShadowNeed& need, Vec3 light, int map_size);
    const ShadowFit& fit() const { return fit_; }
    // Caster i of the last update is in the kept map (else it is drawn each frame).
    bool in_map(size_t i) const { return i < in_map_.size() && in_map_[i]; }
    void invalidate() { valid_ = false; }
    int64_t redraws() const { return redraws_; }

private:
    struct Aged {
        uint64_t key;
        int age;
        bool operator<(const Aged& o) const { return key < o.key; }
    };
    struct Kept {
        uint64_t key;
        float rect[4];
        bool operator<(const Kept& o) const { return key < o.key; }
    };
    bool must_redraw(std::span<const ShadowCaster> casters, const ShadowNeed& need, Vec3 light, int map_size);
    void refit(std::span<const ShadowCaster> casters, const ShadowNeed& need, int map_size);
    bool kept(uint64_t key) const;

    bool valid_ = false;
    Vec3 light_;
    int map_size_ = 0;
    ShadowFit fit_;
    std::vector<Kept> kept_;       // by key
    int kept_triangles_ = 0;
    std::vector<Aged> ages_, next_ages_;  // by key, last frame's and this frame's
    std::vector<int> age_of_;      // per caster of this frame
    std::vector<uint8_t> in_map_;  // per caster of this frame
    int64_t redraws_ = 0;
};

}  // namespace qv
