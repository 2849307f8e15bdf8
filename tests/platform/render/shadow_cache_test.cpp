// The kept shadow map's bookkeeping: what goes into it, and every reason it must be
// drawn again (the view leaving its box, a kept caster gone where its shadow shows, still
// newcomers piling up, the light turning) - and that nothing else redraws it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/render/shadow_cache.h"

namespace qv {
namespace {

constexpr int kMap = 1920;
const Vec3 kLight = normalize(Vec3{0.45f, -0.8f, 0.4f});

ShadowCaster caster(uint64_t key, float x, float y, int triangles = 100) {
    ShadowCaster c;
    c.key = key;
    c.rect[0] = x - 1;
    c.rect[1] = y - 1;
    c.rect[2] = x + 1;
    c.rect[3] = y + 1;
    c.near_z = -5;
    c.triangles = triangles;
    return c;
}

// A view needing 100 x 60 units from (x, 0), heading along +x.
ShadowNeed need_at(float x) {
    ShadowNeed n;
    n.rect[0] = x;
    n.rect[1] = 0;
    n.rect[2] = x + 100;
    n.rect[3] = 60;
    n.z0 = 0;
    n.z1 = 20;
    n.forward[0] = 1;
    return n;
}

struct CacheRun {
    ShadowCache cache;
    std::vector<ShadowCaster> casters;
    int redraws = 0;
    bool frame(const ShadowNeed& need, Vec3 light = kLight) {
        bool r = cache.update(casters, need, light, kMap);
        redraws += r;
        return r;
    }
    void frames(int n, const ShadowNeed& need) {
        for (int i = 0; i < n; ++i) frame(need);
    }
};

TEST(ShadowCache, StillCastersAreKeptAndMovingOnesDrawnEachFrame) {
    CacheRun run;
    run.casters = {caster(1, 20, 20), caster(2, 50, 30)};
    EXPECT_TRUE(run.frame(need_at(0))) << "the first frame draws the map";
    EXPECT_FALSE(run.cache.in_map(0)) << "nothing is known to be still yet";
    // A mover: new key every frame. The still ones join once they have kept their pose.
    for (int f = 0; f < ShadowCache::kStillFrames + 2; ++f) {
        run.casters.resize(2);
        run.casters.push_back(caster(1000 + uint64_t(f), 30 + float(f) * 0.1f, 25));
        run.frame(need_at(0));
    }
    EXPECT_TRUE(run.cache.in_map(0));
    EXPECT_TRUE(run.cache.in_map(1));
    EXPECT_FALSE(run.cache.in_map(2)) << "the mover is drawn on top every frame";
    const ShadowFit& fit = run.cache.fit();
    float need[4] = {0, 0, 100, 60};
    EXPECT_TRUE(fit.covers(need));
    EXPECT_GT(fit.extent, 100.0f) << "room to move in";
    EXPECT_LE(fit.zmin, -5.0f) << "the casters' near ends are inside the depth range";

    // Creeping forward inside the room, the map is not drawn again (the mover gone: had
    // it stopped, it would be absorbed in time).
    run.casters.resize(2);
    int before = run.redraws;
    for (int f = 0; f < 10; ++f) run.frame(need_at(float(f)));
    EXPECT_EQ(run.redraws, before);
}

TEST(ShadowCache, RedrawsWhenTheViewLeavesTheBox) {
    CacheRun run;
    run.casters = {caster(1, 20, 20)};
    run.frames(ShadowCache::kStillFrames + 1, need_at(0));
    int before = run.redraws;
    float x = 0;
    while (run.redraws == before && x < 200) run.frame(need_at(x += 1));
    ASSERT_EQ(run.redraws, before + 1) << "the need left the box";
    float need[4] = {x, 0, x + 100, 60};
    EXPECT_TRUE(run.cache.fit().covers(need));
    // Heading +x, the room is mostly ahead: it takes more than a few units to leave again.
    int after = run.redraws;
    for (int i = 1; i <= 10; ++i) run.frame(need_at(x + float(i)));
    EXPECT_EQ(run.redraws, after);
}

TEST(ShadowCache, KeptCasterGoneRedrawsOnlyWhereItsShadowShows) {
    struct Case {
        const char* what;
        float x;  // where the caster stood
        bool redraw;
    };
    const Case cases[] = {
        {"inside what the view needs", 50, true},
        {"in the box's room, outside the need", 110, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CacheRun run;
        run.casters = {caster(1, 20, 20), caster(2, c.x, 30)};
        run.frames(ShadowCache::kStillFrames + 1, need_at(0));
        ASSERT_TRUE(run.cache.in_map(1)) << "both kept once they were still";
        run.casters.pop_back();
        EXPECT_EQ(run.frame(need_at(0)), c.redraw);
        if (!c.redraw) {
            EXPECT_TRUE(run.cache.in_map(0));
        }
    }
}

TEST(ShadowCache, StillNewcomersAreAbsorbedOnceTheyCostEnough) {
    struct Case {
        int triangles;
        bool redraw;
    };
    for (Case c : {Case{200, false}, Case{5000, true}}) {
        SCOPED_TRACE(c.triangles);
        CacheRun run;
        run.casters = {caster(1, 20, 20, 4000)};
        run.frames(ShadowCache::kStillFrames + 1, need_at(0));
        int before = run.redraws;
        // A land laid ahead: still from the start.
        run.casters.push_back(caster(2, 80, 30, c.triangles));
        run.frames(ShadowCache::kStillFrames + 1, need_at(0));
        EXPECT_EQ(run.redraws > before, c.redraw);
        EXPECT_EQ(run.cache.in_map(1), c.redraw) << "until absorbed it is drawn every frame";
    }
}

TEST(ShadowCache, LightTurningOrMapResizedOrCutOffCasterRedraws) {
    CacheRun run;
    run.casters = {caster(1, 20, 20)};
    run.frames(ShadowCache::kStillFrames + 1, need_at(0));
    EXPECT_FALSE(run.frame(need_at(0)));
    EXPECT_TRUE(run.frame(need_at(0), normalize(Vec3{0.5f, -0.8f, 0.4f})));
    EXPECT_FALSE(run.frame(need_at(0), normalize(Vec3{0.5f, -0.8f, 0.4f})));
    EXPECT_TRUE(run.cache.update(run.casters, need_at(0), normalize(Vec3{0.5f, -0.8f, 0.4f}), 1024));
    // Something rising far towards the light (a jump) would be cut off by the near end.
    run.casters.push_back(caster(7, 30, 30));
    run.casters.back().near_z = run.cache.fit().zmin - 1;
    EXPECT_TRUE(run.cache.update(run.casters, need_at(0), normalize(Vec3{0.5f, -0.8f, 0.4f}), 1024));
}

TEST(ShadowCache, KeysFollowMeshAndPose) {
    Mat4 a = Mat4::trs({1, 2, 3}, Quat::euler(0, 30, 0), Vec3::one());
    Mat4 b = Mat4::trs({1, 2, 3.001f}, Quat::euler(0, 30, 0), Vec3::one());
    EXPECT_EQ(ShadowCache::key_of(5, a), ShadowCache::key_of(5, a));
    EXPECT_NE(ShadowCache::key_of(5, a), ShadowCache::key_of(5, b));
    EXPECT_NE(ShadowCache::key_of(5, a), ShadowCache::key_of(6, a));
}

}  // namespace
}  // namespace qv
