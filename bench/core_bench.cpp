// Engine core figures: behaviour dispatch, delayed calls, allocations per idle frame.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "platform/core/engine.h"

namespace qv {
namespace {

// The lightest behaviour that still overrides update: one multiply and one add, so a frame of many
// of these measures mostly the cost of dispatch.
class Spinner : public Behaviour {
public:
    float angle = 0;
    void update() override { angle += game_time().delta_time() * 90.0f; }
};

// Overrides nothing, so the engine has no callback to make on it.
class Idle : public Behaviour {};

class Ticker : public Behaviour {
public:
    int n = 0;
    void Tick() { ++n; }
};

void BM_UpdateDispatch10k(benchmark::State& state) {
    Engine engine;
    World& w = engine.world();
    for (int i = 0; i < 10000; ++i) w.create("S").add_component<Spinner>();
    for (int i = 0; i < 10000; ++i) w.create("I").add_component<Idle>();  // never walked
    // One step before the timed loop keeps the first-frame work of 20,000 new behaviours out of
    // the figure.
    engine.step_frame(1.0f / 60);
    for (auto _ : state) engine.step_frame(1.0f / 60);
    state.SetLabel("frames; 10,000 updating + 10,000 idle behaviours");
}
BENCHMARK(BM_UpdateDispatch10k)->Unit(benchmark::kMicrosecond);

void BM_DelayedCalls(benchmark::State& state) {
    Engine engine;
    auto& t = engine.world().create("T").add_component<Ticker>();
    // The period equals the frame step, so each call falls due about once per frame. That is why
    // items processed is iterations times the argument: 128 calls over 1,000 frames count as
    // 128,000 items.
    for (int i = 0; i < state.range(0); ++i)
        engine.scheduler().invoke_repeating(&t, &Ticker::Tick, "Tick", 0.0f, 1.0f / 60);
    engine.step_frame(1.0f / 60);
    for (auto _ : state) engine.step_frame(1.0f / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DelayedCalls)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_IdleSceneAllocationsPerFrame(benchmark::State& state) {
    Engine engine;
    World& w = engine.world();
    for (int i = 0; i < 1000; ++i) w.create("S").add_component<Spinner>();
    auto& t = w.create("T").add_component<Ticker>();
    // At 0.1 s against a 1/60 s step the call falls due about every sixth frame, so the ten
    // warm-up frames take in a repeat as well as the first call.
    engine.scheduler().invoke_repeating(&t, &Ticker::Tick, "Tick", 0.0f, 0.1f);
    for (int i = 0; i < 10; ++i) engine.step_frame(1.0f / 60);
    size_t before = bench::allocation_count();
    int64_t frames = 0;
    for (auto _ : state) {
        engine.step_frame(1.0f / 60);
        ++frames;
    }
    // This is an average, so a rare allocation shows as a fraction: one in 1,000 frames reads
    // 0.001.
    state.counters["allocs_per_frame"] = double(bench::allocation_count() - before) / double(frames);
}
BENCHMARK(BM_IdleSceneAllocationsPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

