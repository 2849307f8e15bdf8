// The whole streamed world on real physics with a fake car driving up the road: lands
// recycled by the trailing trigger, a closed road ahead and behind, pools that never
// grow, traffic crossing and going back to sleep.
#include <map>
#include <set>

#include "platform/physics/collider.h"
#include "world/traffic_manager.h"
#include "scenes/art/car_art.h"
#include "hud/fx_manager.h"
#include "platform/physics/physics_world.h"
#include "progress/progress_manager.h"
#include "scenes/world/world_layouts.h"
#include "scenes/world/world_scene.h"
#include "world/land_manager.h"
#include "world/traffic_car.h"
#include "world_test_fixture.h"

namespace qv {
namespace {

class Stream : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        player->transform().set_position({0, 0, 7.5f});
        GameObject& fxo = w.create("FxManager");
        fxo.set_active(false);
        FxManager::fxMan = &fxo.add_component<FxManager>();
        GameObject& pmo = w.create("ProgressManager");
        pmo.set_active(false);
        ProgressManager::progress = &pmo.add_component<ProgressManager>();
    }
    void TearDown() override {
        FxManager::fxMan = nullptr;
        ProgressManager::progress = nullptr;
        WorldTest::TearDown();
    }
    void build(const WorldOptions& o = {}) {
        options = o;
        w.begin_batch();
        scene = add_world_to_run_scene(w, assets, o);
        w.end_batch();
    }
    // Lands in play, nearest first: (start z, length).
    std::vector<std::pair<float, float>> lands_in_play() const {
        std::map<std::string, float> len;
        for (int i = 0; i < int(LandKind::kCount); ++i) {
            const LandLayout& L = land_layout(LandKind(i));
            len[L.name] = L.length;
        }
        std::vector<std::pair<float, float>> out;
        for (auto list : {scene.pool->pooled_lands_big(), scene.pool->pooled_lands_mid(),
                          scene.pool->pooled_lands_small()})
            for (const auto& r : list)
                if (r->active_in_hierarchy()) out.push_back({r->transform().position().z, len[r->name()]});
        std::sort(out.begin(), out.end());
        return out;
    }
    // Drives the fake car at `speed` for `seconds`, checking the road once a second.
    void drive(float seconds, float speed) {
        const float dt = 1.0f / 60.0f;
        int frames = int(seconds * 60 + 0.5f);
        for (int i = 1; i <= frames; ++i) {
            move_player_z(player->transform().position().z + speed * dt);
            engine.step_frame(dt);
            if (i % 60) continue;
            float pz = player->transform().position().z;
            auto l = lands_in_play();
            ASSERT_EQ(int(l.size()), options.landsAtStart) << "at z " << pz;
            for (size_t k = 0; k + 1 < l.size(); ++k)
                ASSERT_FLOAT_EQ(l[k + 1].first, l[k].first + l[k].second) << "a gap in the road at z " << pz;
            // Road behind the camera and well beyond the fog ahead.
            EXPECT_LE(l.front().first, pz - 12) << "at z " << pz;
            EXPECT_GE(l.back().first + l.back().second - pz, 90) << "at z " << pz;
            ++checks;
        }
    }

    WorldAssets assets;  // no device: no meshes, the same objects
    WorldOptions options;
    WorldScene scene;
    PhysicsWorld physics{engine};
    int checks = 0;
};

TEST_F(Stream, RoadIsLaidAheadAndPutAwayBehindWithoutGrowing) {
    build();
    frame();
    size_t big = scene.pool->pooled_lands_big().size(), mid = scene.pool->pooled_lands_mid().size(),
           small = scene.pool->pooled_lands_small().size();
    EXPECT_EQ(big, 4u * 7);
    EXPECT_EQ(mid, 3u * 7);
    EXPECT_EQ(small, 3u * 7);
    EXPECT_EQ(scene.pool->pooled_coins().size(), 64u);
    EXPECT_EQ(scene.pool->pooled_powers().size(), 24u);
    float start = scene.lands->current_spawn_pos();
    drive(120, 10);
    EXPECT_EQ(checks, 120);
    // About 1,200 units driven: some 50 lands recycled, each one laid at the far end.
    EXPECT_GT(scene.lands->current_spawn_pos() - start, 1100);
    EXPECT_EQ(scene.pool->pooled_lands_big().size(), big);
    EXPECT_EQ(scene.pool->pooled_lands_mid().size(), mid);
    EXPECT_EQ(scene.pool->pooled_lands_small().size(), small);
    EXPECT_EQ(scene.pool->pooled_coins().size(), 64u);
    EXPECT_EQ(scene.pool->pooled_powers().size(), 24u);
    // Nothing behind the car lingers: passed coins and boxes are hidden.
    float pz = player->transform().position().z;
    for (auto list : {scene.pool->pooled_coins(), scene.pool->pooled_powers()})
        for (const auto& r : list)
            if (r->active_in_hierarchy()) {
                EXPECT_LE(pz - r->transform().position().z, 10 + 10 + 1e-3f);
            }
}

TEST_F(Stream, TrafficCrossesAndGoesBackToSleep) {
    // Mid lands only, each with a crossing: the most traffic the pools must carry, and a
    // figure that no luck of the land draw can thin out.
    WorldOptions o;
    o.bigPerc = 0;
    o.midPerc = 100;
    build(o);
    frame();
    std::map<GameObject*, int> seen;
    int max_out = 0, exploded = 0;
    for (int s = 0; s < 60; ++s) {
        for (int f = 0; f < 60; ++f) {
            move_player_z(player->transform().position().z + 10.0f / 60);
            frame();
        }
        int out = 0;
        for (GameObject* c : scene.cars)
            if (c->active_self()) {
                ++out;
                ++seen[c];
                Vec3 p = c->transform().position();
                EXPECT_LE(std::fabs(p.x), kTrafficWallX + 1) << c->name() << " left the crossing";
                exploded += !c->get_component<TrafficCar>()->IsAlive;
            }
        max_out = std::max(max_out, out);
    }
    EXPECT_GE(seen.size(), 15u) << "many cars have been out";
    EXPECT_LT(max_out, int(scene.cars.size())) << "a car was always free";
    EXPECT_EQ(exploded, 0);
}

TEST_F(Stream, MasterSwitchOffKeepsTheRoadEmpty) {
    WorldOptions o;
    o.traffic = false;
    build(o);
    frame();
    // The lands laid at the start may each send a car on their first frame; after that,
    // not one more goes out, and those go back to sleep.
    std::set<GameObject*> first;
    for (GameObject* c : scene.cars)
        if (c->active_self()) first.insert(c);
    size_t out = first.size();
    for (int i = 0; i < 20 * 60; ++i) {
        ASSERT_NO_FATAL_FAILURE(drive(1.0f / 60, 10));
        size_t now = 0;
        for (GameObject* c : scene.cars) {
            if (!c->active_self()) continue;
            ++now;
            ASSERT_TRUE(first.count(c)) << c->name() << " went out at frame " << i;
        }
        ASSERT_LE(now, out) << "frame " << i;
        out = now;
    }
    EXPECT_EQ(out, 0u) << "every first car asleep";
}

// One spawner per land, so one obstacle per laying, and wherever it stands it leaves a
// passage as wide as the widest car between itself and a side wall.
TEST_F(Stream, EveryLandHasOneSpawnerAndItsObstaclesLeaveACarsWidth) {
    build();
    float widest = 0;
    for (int id = 0; id < kCarCount; ++id) widest = std::max(widest, 2 * build_car_art(id).half_extents.x);
    for (auto* list : {&scene.templates.big, &scene.templates.mid, &scene.templates.small})
        for (GameObject* land : *list) {
            std::vector<TrafficManager*> spawners;
            land->get_components_in_children(spawners, true);
            ASSERT_LE(spawners.size(), 1u) << land->name();
            if (spawners.empty()) continue;
            for (const Ref<GameObject>& spot : spawners[0]->obstacleSpawn)
                for (GameObject* ob : scene.obstacles) {
                    float x = ob->name()[0] == 'A' ? 0 : spot->transform().local_position().x;
                    float half = ob->get_component<BoxCollider>()->size().x * 0.5f;
                    float room = std::max(x - half + kRoadHalf, kRoadHalf - (x + half));
                    EXPECT_GE(room, widest) << ob->name() << " at x " << x << " on " << land->name();
                }
        }
}

}  // namespace
}  // namespace qv
