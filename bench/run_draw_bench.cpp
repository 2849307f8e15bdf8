// The real run scene drawn through the GL device: the whole game with the autopilot at the
// wheel, in an offscreen window, stepped on a fixed frame time with no frame cap, so the
// figure is what drawing and the game together can reach. LP_NUM_THREADS=2 in the
// environment gives the weak-GPU case on a software rasteriser.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/render_system.h"
#if QV_HAVE_SDL_GL
#include "platform/backend/sdl_gl/sdl_gl_device.h"

namespace qv {
namespace {

double cpu_ms(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_RunSceneDraw(benchmark::State& state) {
    if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string dir =
        (std::filesystem::temp_directory_path() / ("qv_draw_bench_" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(dir);
    Options o;
    o.data_dir = dir;
    o.seed = 3;
    o.seed_given = true;
    o.mute = true;
    o.autopilot = true;
    o.width = int(state.range(0));
    o.height = int(state.range(1));
    set_log_quiet(true);
    {
        GameApp app;
        std::string err;
        if (!app.start(o, err)) {
            state.SkipWithError(err.c_str());
            set_log_quiet(false);
            return;
        }
        if (std::string(app.render().device().name()) != "sdl_gl") {
            state.SkipWithError("no GL device");
            set_log_quiet(false);
            return;
        }
        auto* gl = dynamic_cast<SdlGlDevice*>(&app.render().device());
        if (gl) gl->set_shadow_cache(state.range(2) != 0);
        // Timed passes: the device waits for the GL after each, so frames are slower and
        // the figures are each pass's own cost.
        const bool timed = state.range(4) != 0;
        std::vector<std::vector<double>> pass_times(SdlGlDevice::kPassCount);
        for (auto& v : pass_times) v.reserve(size_t(state.max_iterations));
        // scale 0: dynamic resolution; otherwise a fixed percentage.
        int scale = int(state.range(3));
        if (scale == 0) app.render().set_dynamic_resolution(true);
        else app.render().set_dynamic_resolution(false, float(scale) / 100.0f);
        const double dt = 1.0 / 60;
        // Start-up and menu, then the run under way.
        for (int i = 0; i < 420 && app.engine().world().current_scene() != 2; ++i) app.frame(dt);
        for (int i = 0; i < 120; ++i) app.frame(dt);
        int64_t frames = 0;
        int64_t redraws0 = gl ? gl->shadow_map_redraws() : 0;
        double submit_ms = 0;
        std::vector<double> times;
        times.reserve(size_t(state.max_iterations));
        double cpu0 = cpu_ms(RUSAGE_THREAD), all0 = cpu_ms(RUSAGE_SELF);
        for (auto _ : state) {
            auto t0 = std::chrono::steady_clock::now();
            if (gl && timed && times.empty()) gl->set_pass_timing(true);
            app.frame(dt);
            if (gl && timed)
                for (int p = 0; p < SdlGlDevice::kPassCount; ++p) pass_times[size_t(p)].push_back(gl->pass_ms()[p]);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            submit_ms += app.render().device().stats().cpu_submit_ms;
            ++frames;
        }
        if (gl && timed) {
            gl->set_pass_timing(false);
            for (int p = 0; p < SdlGlDevice::kPassCount; ++p) {
                auto& v = pass_times[size_t(p)];
                std::sort(v.begin(), v.end());
                if (!v.empty()) state.counters[std::string(SdlGlDevice::pass_name(p)) + "_ms"] = v[v.size() / 2];
            }
        }
        const RenderStats& s = app.render().device().stats();
        state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
        // The median frame is what the drawing costs; a busy machine's stalls land in the tail.
        std::sort(times.begin(), times.end());
        if (!times.empty()) {
            state.counters["median_ms"] = times[times.size() / 2];
            state.counters["p95_ms"] = times[times.size() * 95 / 100];
        }
        state.counters["main_cpu_ms"] = (cpu_ms(RUSAGE_THREAD) - cpu0) / double(frames);
        // Every thread's time, the rasteriser's included: steadier than frames per
        // second on a shared machine.
        state.counters["all_cpu_ms"] = (cpu_ms(RUSAGE_SELF) - all0) / double(frames);
        state.counters["submit_ms"] = submit_ms / double(frames);
        state.counters["draws"] = s.draw_calls;
        state.counters["shadow_draws"] = s.shadow_draw_calls;
        state.counters["tris"] = double(s.triangles);
        state.counters["view_scale"] = s.view_scale;
        if (gl) state.counters["map_redraws"] = double(gl->shadow_map_redraws() - redraws0) / double(frames);
    }
    std::filesystem::remove_all(dir);
    set_log_quiet(false);
}
BENCHMARK(BM_RunSceneDraw)
    ->ArgNames({"w", "h", "keep_shadows", "scale", "timed"})
    ->Args({1280, 720, 0, 100, 0})
    ->Args({1280, 720, 1, 100, 0})
    ->Args({1280, 720, 1, 60, 0})
    ->Args({1280, 720, 1, 50, 0})
    ->Args({1280, 720, 1, 0, 0})
    ->Args({960, 540, 0, 100, 0})
    ->Args({960, 540, 1, 100, 0})
    ->Args({960, 540, 1, 0, 0})
    ->Args({1280, 720, 1, 100, 1})
    ->Args({1280, 720, 1, 60, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(900);

}  // namespace
}  // namespace qv
#endif  // QV_HAVE_SDL_GL
