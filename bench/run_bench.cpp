// The run scene as a player drives it, headless: CPU time per simulated frame and heap
// allocations per frame of steady driving.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <unistd.h>

#include "alloc_counter.h"
#include "app/game_app.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/input.h"

namespace qv {
namespace {

void BM_RunFrameHeadless(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / ("qv_run_bench_" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(dir);
    Options o;
    o.headless = true;
    o.data_dir = dir;
    o.seed = 1;
    o.seed_given = true;
    o.car = int(state.range(0));
    o.play = true;  // the menu starts the run at once
    set_log_quiet(true);
    GameApp app;
    std::string err;
    if (!app.start(o, err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    const double dt = 1.0 / 60;
    // Into the run, throttle held and a weave, then steady frames.
    for (int i = 0; i < 240; ++i) app.frame(dt);
    app.input().post_key(Key::kUp, true);
    for (int i = 0; i < 240; ++i) {
        if (i == 60) app.input().post_key(Key::kLeft, true);
        if (i == 120) app.input().post_key(Key::kLeft, false);
        app.frame(dt);
    }
    size_t before = bench::allocation_count();
    int64_t frames = 0;
    for (auto _ : state) {
        app.frame(dt);
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::allocation_count() - before) / double(frames);
    state.counters["sim_speed_x"] = benchmark::Counter(double(frames) * dt, benchmark::Counter::kIsRate);
    set_log_quiet(false);
}
BENCHMARK(BM_RunFrameHeadless)->Arg(0)->Arg(7)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
}  // namespace qv
