// The kept map is drawn again when the view's needs leave its box, when something in it
// has gone from where the view can see its shadow, or when enough still casters have
// arrived that drawing them every frame costs more than one redraw.
#include "platform/render/shadow_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

constexpr int kAbsorbTriangles = 1500;  // still newcomers drawn each frame before a redraw
constexpr float kDepthRoom = 8.0f;      // world units towards and away from the light

bool overlap(const float a[4], const float b[4]) {
    return a[2] >= b[0] && a[0] <= b[2] && a[3] >= b[1] && a[1] <= b[3];
}

}  // namespace

uint64_t ShadowCache::key_of(uint32_t mesh, const Mat4& model) {
    uint64_t h = 0xcbf29ce484222325ull ^ mesh;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            float f = model.at(r, c);
            uint32_t u;
            std::memcpy(&u, &f, 4);
            h = (h ^ u) * 0x100000001b3ull;
        }
    h ^= h >> 31;
    h *= 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
}

bool ShadowCache::kept(uint64_t key) const {
    return std::binary_search(kept_.begin(), kept_.end(), Kept{key, {}});
}

bool ShadowCache::update(std::span<const ShadowCaster> casters, const ShadowNeed& need, Vec3 light,
                         int map_size) {
    next_ages_.clear();
    age_of_.resize(casters.size());
    for (size_t i = 0; i < casters.size(); ++i) {
        auto it = std::lower_bound(ages_.begin(), ages_.end(), Aged{casters[i].key, 0});
        int age = it != ages_.end() && it->key == casters[i].key ? std::min(it->age + 1, 1 << 20) : 1;
        age_of_[i] = age;
        next_ages_.push_back({casters[i].key, age});
    }
    std::sort(next_ages_.begin(), next_ages_.end());

    bool redraw = must_redraw(casters, need, light, map_size);
    in_map_.assign(casters.size(), 0);
    if (redraw) {
        light_ = light;
        map_size_ = map_size;
        refit(casters, need, map_size);
    } else {
        for (size_t i = 0; i < casters.size(); ++i) in_map_[i] = kept(casters[i].key);
    }
    std::swap(ages_, next_ages_);
    return redraw;
}

bool ShadowCache::must_redraw(std::span<const ShadowCaster> casters, const ShadowNeed& need, Vec3 light,
                              int map_size) {
    if (!valid_ || map_size != map_size_ || dot(light, light_) < 0.99999f) return true;
    if (!fit_.covers(need.rect) || need.z0 < fit_.zmin || need.z1 > fit_.zmax) return true;
    // Something kept has moved or gone: its old shadow is still in the map. It only
    // matters where the view can see it.
    for (const Kept& k : kept_) {
        if (!overlap(k.rect, need.rect)) continue;
        if (!std::binary_search(next_ages_.begin(), next_ages_.end(), Aged{k.key, 0})) return true;
    }
    int newcomers = 0;
    for (size_t i = 0; i < casters.size(); ++i) {
        const ShadowCaster& c = casters[i];
        if (!fit_.overlaps(c.rect)) continue;
        if (c.near_z < fit_.zmin) return true;  // would be cut off by the map's near end
        if (age_of_[i] >= kStillFrames && !kept(c.key)) newcomers += c.triangles;
    }
    // A fraction of what is kept is also worth a redraw: a small scene keeps everything.
    return newcomers > std::min(kAbsorbTriangles, kept_triangles_ / 4);
}

void ShadowCache::refit(std::span<const ShadowCaster> casters, const ShadowNeed& need, int map_size) {
    float w = need.rect[2] - need.rect[0], h = need.rect[3] - need.rect[1];
    float needed = std::max({w, h, 1.0f});
    float extent = std::ceil(needed * kMargin / 4.0f) * 4.0f;
    // Most of the room goes where the view is heading.
    float fx = need.forward[0], fy = need.forward[1];
    float fl = std::sqrt(fx * fx + fy * fy);
    float shift = fl > 1e-4f ? (extent - needed) * 0.4f / fl : 0.0f;
    float cx = 0.5f * (need.rect[0] + need.rect[2]) + fx * shift;
    float cy = 0.5f * (need.rect[1] + need.rect[3]) + fy * shift;
    // Texel-snapped so that shadows of still things do not crawl from one fit to the next.
    float texel = extent / float(std::max(map_size, 1));
    fit_.extent = extent;
    fit_.x0 = std::floor((cx - 0.5f * extent) / texel) * texel;
    fit_.y0 = std::floor((cy - 0.5f * extent) / texel) * texel;
    // The box must still hold the view's needs after snapping.
    if (!fit_.covers(need.rect)) {
        fit_.x0 = std::min(fit_.x0, need.rect[0]);
        fit_.y0 = std::min(fit_.y0, need.rect[1]);
        fit_.extent = std::max(need.rect[2] - fit_.x0, need.rect[3] - fit_.y0);
    }
    float zmin = need.z0;
    for (const ShadowCaster& c : casters)
        if (fit_.overlaps(c.rect)) zmin = std::min(zmin, c.near_z);
    fit_.zmin = zmin - kDepthRoom;
    fit_.zmax = need.z1 + kDepthRoom;

    kept_.clear();
    kept_triangles_ = 0;
    for (size_t i = 0; i < casters.size(); ++i) {
        const ShadowCaster& c = casters[i];
        if (age_of_[i] < kStillFrames || !fit_.overlaps(c.rect)) continue;
        in_map_[i] = 1;
        kept_triangles_ += c.triangles;
        Kept k{c.key, {}};
        std::memcpy(k.rect, c.rect, sizeof k.rect);
        kept_.push_back(k);
    }
    std::sort(kept_.begin(), kept_.end());
    valid_ = true;
    ++redraws_;
}

}  // namespace qv
