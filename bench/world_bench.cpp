// World soak: the streamed world on real physics with a fake car driving up the road at
// 10 units/s for 30 minutes of game time (108,000 frames of 1/60 s). Reports CPU time per
// frame, heap allocations per frame after a 20 s start-up, and the object and pool counts
// at the start and the end. With drawing: the null device, one chase camera.
// QV_WORLD_SHOTS=DIR also drives the world on a real (offscreen) GL device and saves
// pictures from several views into DIR, for people to look at.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "hud/fx_manager.h"
#include "platform/backend/null/null_render_device.h"
#include "platform/backend/render_backends.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/render_system.h"
#include "progress/progress_manager.h"
#include "scenes/world/world_scene.h"
#include "world/land_manager.h"
#include "world/my_pool_new.h"

namespace qv {
namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kSpeed = 10.0f;
constexpr int kWarmupFrames = 20 * 60;
constexpr int64_t kSoakFrames = 30 * 60 * 60;

struct Stage {
    Engine engine;
    PhysicsWorld physics{engine};
    std::unique_ptr<RenderSystem> render;
    WorldAssets assets;
    WorldScene scene;
    GameObject* player = nullptr;
    GameObject* cam = nullptr;

    std::FILE* log = nullptr;

    explicit Stage(bool draw, std::unique_ptr<RenderDevice> device = nullptr) {
        set_log_quiet(true);
        log = std::tmpfile();
        set_log_file(log);
        engine.random().reseed(2024);
        World& w = engine.world();
        if (draw) {
            if (!device) device = std::make_unique<NullRenderDevice>();
            render = std::make_unique<RenderSystem>(std::move(device));
            engine.add_module(render.get());
            assets.load(&render->device());
            // The run's look: fog thick enough that lands are laid out of sight.
            render->settings().fog.density = 0.0125f;
            GameObject& sun = w.create("Sun");
            sun.transform().set_rotation(Quat::euler(50, 150, 0));
            sun.add_component<Light>();
        }
        player = &w.create("Player");
        player->set_tag("Player");
        player->transform().set_position({0, 0, 7.5f});
        if (draw) {
            cam = &w.create("ChaseCam", &player->transform());
            cam->set_tag("MainCamera");
            cam->transform().set_local_pose({0, 3.2f, -6.5f}, Quat::euler(14, 0, 0));
            cam->add_component<Camera>().set_far_plane(260);
        }
        // Managers the world calls, without their own steps.
        GameObject& fx = w.create("FxManager");
        fx.set_active(false);
        FxManager::fxMan = &fx.add_component<FxManager>();
        GameObject& pm = w.create("ProgressManager");
        pm.set_active(false);
        ProgressManager::progress = &pm.add_component<ProgressManager>();
        w.begin_batch();
        scene = add_world_to_run_scene(w, assets, WorldOptions{});
        w.end_batch();
    }
    ~Stage() {
        FxManager::fxMan = nullptr;
        ProgressManager::progress = nullptr;
        if (render) engine.remove_module(render.get());
        engine.world().destroy_all();
        set_log_file(nullptr);
        set_log_quiet(false);
    }
    // Lines of the debug log that read `what`, so far.
    int log_lines(const char* what) {
        std::fflush(log);
        std::rewind(log);
        char line[256];
        int n = 0;
        while (std::fgets(line, sizeof line, log))
            if (std::strstr(line, what)) ++n;
        std::fseek(log, 0, SEEK_END);
        return n;
    }
    void frame() {
        Transform& t = player->transform();
        Vec3 p = t.position();
        t.set_position({p.x, p.y, p.z + kSpeed * kDt});
        engine.step_frame(kDt);
    }
    size_t pooled() const {
        MyPoolNew& p = *scene.pool;
        return p.pooled_lands_big().size() + p.pooled_lands_mid().size() + p.pooled_lands_small().size() +
               p.pooled_coins().size() + p.pooled_powers().size();
    }
    int cars_out() const {
        int n = 0;
        for (GameObject* c : scene.cars) n += c->active_self();
        return n;
    }
};

void BM_WorldSoak30Min(benchmark::State& state) {
    bool draw = state.range(0) != 0;
    Stage s(draw);
    for (int i = 0; i < kWarmupFrames; ++i) s.frame();
    double objects_start = double(s.engine.world().live_object_count());
    double pooled_start = double(s.pooled());
    double physics_list_start = double(s.scene.pool->physicsObjects.size());
    size_t objects_max = 0, objects_min = SIZE_MAX;
    int cars_max = 0;
    size_t allocs_before = bench::allocation_count();
    uint64_t bullet_before = s.physics.stats().bullet_allocations;
    size_t pending_allocs = 0;
    int64_t frames = 0;
    // Allocations in frames around a copy's first laying (its props join the distance list
    // at its first frame; physics makes their bodies at the step before).
    size_t first_laying_allocs = 0, list_size = s.scene.pool->physicsObjects.size();
    for (auto _ : state) {
        size_t a0 = bench::allocation_count();
        s.frame();
        size_t grown = s.scene.pool->physicsObjects.size();
        if (grown != list_size) {
            first_laying_allocs += bench::allocation_count() - a0 + pending_allocs;
            list_size = grown;
            pending_allocs = 0;
        } else {
            pending_allocs = bench::allocation_count() - a0;
        }
        if (++frames % 600 == 0) {
            size_t n = s.engine.world().live_object_count();
            objects_max = std::max(objects_max, n);
            objects_min = std::min(objects_min, n);
            cars_max = std::max(cars_max, s.cars_out());
        }
    }
    size_t allocs = bench::allocation_count() - allocs_before;
    state.counters["frames"] = double(frames);
    state.counters["allocs_per_frame"] = double(allocs) / double(std::max<int64_t>(frames, 1));
    state.counters["allocs_total"] = double(allocs);
    state.counters["allocs_at_first_layings"] = double(first_laying_allocs);
    state.counters["bullet_allocs"] = double(s.physics.stats().bullet_allocations - bullet_before);
    state.counters["objects_start"] = objects_start;
    state.counters["objects_min"] = double(objects_min);
    state.counters["objects_max"] = double(objects_max);
    state.counters["pooled_start"] = pooled_start;
    state.counters["pooled_end"] = double(s.pooled());
    state.counters["physics_list_start"] = physics_list_start;
    state.counters["physics_list_end"] = double(s.scene.pool->physicsObjects.size());
    state.counters["cars_out_max"] = double(cars_max);
    state.counters["no_car_lines"] = double(s.log_lines("No Car"));
    state.counters["no_land_lines"] = double(s.log_lines("No Land"));
    state.counters["display_km"] = double(s.player->transform().position().z - 7.5f) / 5.0;
    state.SetLabel(draw ? "world + physics + null drawing" : "world + physics");
}
BENCHMARK(BM_WorldSoak30Min)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kSoakFrames)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Pictures: the chase view at several points of a drive, a high view over the row of
// lands, a side view of a crossing with traffic. Registered only when QV_WORLD_SHOTS is set.
void BM_WorldShots(benchmark::State& state, std::string dir) {
    for (auto _ : state) {
        RenderDeviceOptions ro;
        ro.headless = true;
        ro.pixels = true;
        ro.width = 1280;
        ro.height = 720;
        std::string log;
        std::unique_ptr<RenderDevice> dev = make_render_device(ro, log);
        if (!dev || std::string(dev->name()) == "null") {
            state.SkipWithError(("no GL device: " + log).c_str());
            return;
        }
        Stage s(true, std::move(dev));
        struct Shot {
            float at_seconds;
            Vec3 pos;
            Vec3 euler;
            const char* name;
        };
        const Shot shots[] = {
            {2, {0, 3.2f, -6.5f}, {14, 0, 0}, "chase_start"},
            {25, {0, 3.2f, -6.5f}, {14, 0, 0}, "chase_25s"},
            {40, {0, 45, -30}, {55, 0, 0}, "high_over_row"},
            {55, {-16, 6, 2}, {18, 70, 0}, "side_crossing"},
            {70, {0, 3.2f, -6.5f}, {14, 0, 0}, "chase_70s"},
            {85, {3, 1.2f, -10}, {4, -12, 0}, "low_road"},
            {100, {0, 12, 14}, {30, 180, 0}, "looking_back"},
        };
        float t = 0;
        for (const Shot& sh : shots) {
            while (t < sh.at_seconds) {
                s.frame();
                t += kDt;
            }
            s.cam->transform().set_local_pose(sh.pos, Quat::euler(sh.euler));
            s.render->request_capture(dir + "/world_" + sh.name + ".png");
            s.frame();
            t += kDt;
            s.cam->transform().set_local_pose({0, 3.2f, -6.5f}, Quat::euler(14, 0, 0));
        }
        state.counters["shots"] = double(s.render->captures_written());
    }
}

[[maybe_unused]] const bool kShotsRegistered = [] {
    if (const char* dir = std::getenv("QV_WORLD_SHOTS"))
        benchmark::RegisterBenchmark("BM_WorldShots", BM_WorldShots, std::string(dir))->Iterations(1);
    return true;
}();

}  // namespace
}  // namespace qv
