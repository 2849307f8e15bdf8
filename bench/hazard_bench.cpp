// The run frame with every hazard in play, headless: crossing animals, trains, props and
// the helicopter firing at the car. The warm-up drives until every pooled land and every
// animal model of them has been out once (so every first frame has run), soaks for half an
// hour of driving, then counts CPU time and heap allocations per frame of steady driving.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "alloc_counter.h"
#include "app/game_app.h"
#include "hazards/animal_control.h"
#include "hud/fx_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "world/my_pool_new.h"

namespace qv {
namespace {

struct Coverage {
    std::vector<GameObject*> lands;
    std::vector<AnimalControl*> animals;
    std::vector<char> land_out;

    void find() {
        MyPoolNew* p = MyPoolNew::poolNew;
        for (auto list : {p->pooled_lands_big(), p->pooled_lands_mid(), p->pooled_lands_small()})
            for (const auto& r : list) {
                lands.push_back(r.get());
                std::vector<AnimalControl*> a;
                r->get_components_in_children<AnimalControl>(a, true);
                animals.insert(animals.end(), a.begin(), a.end());
            }
        land_out.assign(lands.size(), 0);
    }
    // Fractions of the land copies and animal models that have been out.
    double lands_seen() {
        int n = 0;
        for (size_t i = 0; i < lands.size(); ++i) n += (land_out[i] |= lands[i]->active_in_hierarchy());
        return double(n) / double(lands.size());
    }
    double animals_started() const {
        int n = 0;
        for (AnimalControl* a : animals) n += !(a->recorded_local_pos() == Vec3{});
        return double(n) / double(animals.size());
    }
};

void BM_RunFrameHazards(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / ("qv_hazard_bench_" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(dir);
    Options o;
    o.headless = true;
    o.data_dir = dir;
    o.seed = 1;
    o.seed_given = true;
    o.play = true;        // the menu starts the run at once
    o.invincible = true;  // through traffic and trains for the whole soak: one run in play
    set_log_quiet(true);
    GameApp app;
    std::string err;
    if (!app.start(o, err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    const double dt = 1.0 / 60;
    for (int i = 0; i < 400 && Engine::current().world().current_scene() != 2; ++i) app.frame(0.05);
    for (int i = 0; i < 120; ++i) app.frame(dt);
    app.input().post_key(Key::kUp, true);  // full throttle down the middle, for half an hour
    // The third character's call, as the car's body makes it.
    FxManager* fx = FxManager::fxMan;
    GameObject* car = Engine::current().world().find_with_tag("Player");
    if (!fx || !car || !MyPoolNew::poolNew) {
        state.SkipWithError("no run scene");
        return;
    }
    fx->ActivateHelicopter(car->transform().position());
    Coverage cov;
    cov.find();
    // Two minutes of driving, then every copy the road has not in play is put out where
    // it is parked, all at once (so every list that holds them reaches its largest), until
    // each animal model has had its first frame.
    for (int i = 0; i < 60 * 120; ++i) app.frame(dt);
    int forced = 0;
    cov.lands_seen();
    for (int k = 0; k < 16 && (forced == 0 || cov.animals_started() < 1.0); ++k) {
        std::vector<GameObject*> out;
        for (GameObject* l : cov.lands)
            if (!l->active_self()) out.push_back(l);
        for (GameObject* l : out) l->set_active(true);
        app.frame(dt);
        for (GameObject* l : out) l->set_active(false);
        for (size_t i = 0; i < cov.lands.size(); ++i) cov.land_out[i] = 1;
        ++forced;
    }
    state.counters["lands_out"] = cov.lands_seen();
    state.counters["animals_out"] = cov.animals_started();
    state.counters["forced_rounds"] = forced;
    // The soak: half an hour of driving, minute by minute; steady play stays flat.
    using clock = std::chrono::steady_clock;
    double first_us = 0, last_us = 0;
    size_t allocs_after_first = 0;
    for (int m = 0; m < 30; ++m) {
        size_t a0 = bench::allocation_count();
        auto t0 = clock::now();
        for (int i = 0; i < 3600; ++i) app.frame(dt);
        // The figures are of one run: a new run would have replaced every object held here.
        if (Engine::current().world().find_with_tag("Player") != car) {
            state.SkipWithError("the run ended during the soak");
            return;
        }
        double us = std::chrono::duration<double, std::micro>(clock::now() - t0).count() / 3600;
        if (m == 0) first_us = us;
        if (m == 29) last_us = us;
        if (m > 0) allocs_after_first += bench::allocation_count() - a0;
    }
    state.counters["soak_min1_us"] = first_us;
    state.counters["soak_min30_us"] = last_us;
    state.counters["soak_allocs_min2_30"] = double(allocs_after_first);
    size_t before = bench::allocation_count();
    int64_t frames = 0;
    for (auto _ : state) {
        app.frame(dt);
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::allocation_count() - before) / double(frames);
    state.counters["heli_active"] = fx->helicopter && fx->helicopter->active_self();
    set_log_quiet(false);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RunFrameHazards)->Unit(benchmark::kMicrosecond)->Iterations(6000);

}  // namespace
}  // namespace qv
