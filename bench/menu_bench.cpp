// The menu scene: its load from the request to its first drawn frame (the scene loader's
// quarter second under the cover is a wait by design, not work, and is left out), and the
// CPU time and heap allocations of a frame at the overview and in the car view. Arg 0 runs
// headless, arg 1 in a window (SDL's offscreen driver when there is no display).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "alloc_counter.h"
#include "app/game_app.h"
#include "menu/menu_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/render/render_device.h"
#include "platform/render/render_system.h"

namespace qv {
namespace {

struct MenuGame {
    GameApp app;
    bool ok = false;
    std::string label;

    explicit MenuGame(benchmark::State& state) {
        std::string dir =
            (std::filesystem::temp_directory_path() / ("qv_menu_bench_" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(dir);
        Options o;
        o.headless = state.range(0) == 0;
        o.mute = true;
        o.data_dir = dir;
        o.seed = 1;
        o.seed_given = true;
        if (!o.headless && !std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        set_log_quiet(true);
        std::string err;
        if (!app.start(o, err)) {
            state.SkipWithError(err.c_str());
            return;
        }
        // Start-up hands over to the menu after 3 s.
        for (int i = 0; i < 200 && app.engine().world().current_scene() != 1; ++i) app.frame(1.0 / 60);
        for (int i = 0; i < 30; ++i) app.frame(1.0 / 60);
        ok = app.engine().world().current_scene() == 1;
        if (!ok) state.SkipWithError("the menu never loaded");
        label = o.headless ? "headless" : "window";
        label += " ";
        label += app.render().device().name();
    }
    ~MenuGame() { set_log_quiet(false); }
    MenuManager* menu() {
        GameObject* rig = app.engine().world().find("CameraRig");
        return rig ? rig->get_component<MenuManager>() : nullptr;
    }
};

void BM_MenuLoad(benchmark::State& state) {
    MenuGame g(state);
    if (!g.ok) return;
    const double dt = 1.0 / 60;
    for (auto _ : state) {
        // The frame that ends with the load, then the menu's first frame: every first-frame
        // step, the interface's layout and the first drawing.
        auto t0 = std::chrono::steady_clock::now();
        g.app.engine().load_scene(1);
        g.app.frame(dt);
        g.app.frame(dt);
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        state.PauseTiming();
        for (int i = 0; i < 20; ++i) g.app.frame(dt);
        state.ResumeTiming();
    }
    state.SetLabel(g.label);
}
BENCHMARK(BM_MenuLoad)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Arg 0/1 as above; the second arg: 0 the overview, 1 the car view spinning after a drag.
void BM_MenuFrame(benchmark::State& state) {
    MenuGame g(state);
    if (!g.ok) return;
    const double dt = 1.0 / 60;
    if (state.range(1) == 1) {
        MenuManager* m = g.menu();
        m->ActivatFreeRotation();
        Input& in = g.app.input();
        Vec2 p{640, 360};
        in.post_touch_down(9, p);
        g.app.frame(dt);
        for (int i = 0; i < 6; ++i) {
            p.x -= 25;
            in.post_touch_move(9, p);
            g.app.frame(dt);
        }
        in.post_touch_up(9);
    }
    for (int i = 0; i < 120; ++i) g.app.frame(dt);
    size_t before = bench::allocation_count();
    int64_t frames = 0;
    for (auto _ : state) {
        g.app.frame(dt);
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::allocation_count() - before) / double(frames);
    state.SetLabel(g.label + (state.range(1) ? " car view" : " overview"));
}
BENCHMARK(BM_MenuFrame)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(600);

}  // namespace
}  // namespace qv
