// Floopy in the menu as the bot plays it, headless: CPU time and heap allocations per
// frame of a running game, and the bot's median score over 20 games.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <unistd.h>

#include "alloc_counter.h"
#include "app/floopy_bot.h"
#include "app/game_app.h"
#include "floopy/floopy.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/input.h"

namespace qv {
namespace {

// On failure the state is already marked as skipped and the result is null, so a caller must
// return without entering or continuing its timed work.
std::unique_ptr<GameApp> floopy_app(const char* tag, benchmark::State& state) {
    // The tag keeps the two benches apart and the process id keeps two simultaneous runs apart.
    std::string dir =
        (std::filesystem::temp_directory_path() / ("qv_floopy_bench_" + std::string(tag) + std::to_string(getpid())))
            .string();
    // Start from an empty directory, so nothing saved by an earlier run can change the game being
    // measured.
    std::filesystem::remove_all(dir);
    Options o;
    o.headless = true;
    o.data_dir = dir;
    o.seed = 1;
    o.seed_given = true;
    o.floopy = true;
    auto app = std::make_unique<GameApp>();
    std::string err;
    if (!app->start(o, err)) {
        state.SkipWithError(err.c_str());
        return nullptr;
    }
    return app;
}

// The input system is handed the bot's address, so the bot must stay alive while frames run and is
// taken off before it goes out of scope.
void BM_FloopyFrameHeadless(benchmark::State& state) {
    set_log_quiet(true);
    auto app = floopy_app("frame", state);
    if (!app) return;
    FloopyBot bot;
    app->input().add_device(&bot);
    const double dt = 1.0 / 60;
    // Up to the menu, into a game, and past the first pipes.
    for (int i = 0; i < 60 * 14; ++i) app->frame(dt);
    size_t before = bench::allocation_count();
    int64_t frames = 0;
    for (auto _ : state) {
        app->frame(dt);
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::allocation_count() - before) / double(frames);
    // Simulated seconds per measured second: 3,000 frames are 50 s of play, so a run measured at
    // 0.5 s reads 100.
    state.counters["sim_speed_x"] = benchmark::Counter(double(frames) * dt, benchmark::Counter::kIsRate);
    app->input().remove_device(&bot);
    set_log_quiet(false);
}
BENCHMARK(BM_FloopyFrameHeadless)->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_FloopyBotTwentyGames(benchmark::State& state) {
    set_log_quiet(true);
    for (auto _ : state) {
        auto app = floopy_app("bot", state);
        if (!app) return;
        FloopyBot bot(20);
        app->input().add_device(&bot);
        // The cap is 216,000 frames, an hour of simulated play, so a bot that never finishes
        // cannot hang the bench. If the cap ends the loop, the games counter shows how many scores
        // the median rests on.
        for (long i = 0; i < 60L * 60 * 60 && !bot.done(); ++i) app->frame(1.0 / 60);
        app->input().remove_device(&bot);
        state.counters["median_score"] = FloopyBot::median(bot.scores());
        state.counters["games"] = double(bot.scores().size());
    }
    set_log_quiet(false);
}
// One iteration is already twenty games, and the counters are overwritten on each pass, so they
// describe the last one.
BENCHMARK(BM_FloopyBotTwentyGames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qv
