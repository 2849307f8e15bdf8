// The run scene as a player drives it, headless: CPU time per simulated frame and heap
// allocations per frame of steady driving. With powers on, a scripted run fires every
// power and plays every effect on a fixed cycle; the warm-up goes through the cycle twice,
// so every pooled copy and particle system has been used before frames are counted.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include <unistd.h>

#include "alloc_counter.h"
#include "app/game_app.h"
#include "hud/fx_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "hazards/animal_control.h"
#include "run/car_body.h"
#include "run/game_manager.h"
#include "run/car_controller.h"
#include "world/my_pool_new.h"

namespace qv {
namespace {

// One 24 s cycle: the five powers in the first half, craze mode in the second, and the
// effects hub's one-shots and bursts all along.
struct PowerScript {
    static constexpr int kCycle = 24 * 60;
    CarController* car = nullptr;
    CarBody* body = nullptr;
    FxManager* fx = nullptr;
    int frame = 0;

    bool find(World& w) {
        GameObject* root = w.find_with_tag("Player");
        car = root ? root->get_component<CarController>() : nullptr;
        body = root ? root->get_component_in_children<CarBody>() : nullptr;
        fx = FxManager::fxMan;
        if (!car || !body || !fx) return false;
        car->immortal = true;  // the run must not end under the benchmark
        fx->ActivateHelicopter(car->transform().position());
        return true;
    }
    void use(int pow) {
        car->selectedPow = pow;
        car->hasPower = true;
        car->UsePowerUp();
    }
    void step() {
        const int f = frame++ % kCycle;
        switch (f) {
            case 0: use(1); break;
            case 90: use(2); break;
            case 180: use(3); break;
            case 240: use(4); break;
            case 700: use(5); break;
            case 720: use(3); break;
            case 760:
                for (int i = 0; i < 100; ++i) body->IncreaseCrazyPow();
                break;
            default: break;
        }
        const Vec3 p = car->transform().position();
        if (f % 12 == 0) fx->CoinParticle(p + Vec3{0, 0.8f, 1});
        if (f % 60 == 10) {
            fx->ExplosionParticle(p + Vec3{2, 0, 8});
            fx->PlayExplosionSound();
            fx->PlayHornSound();
        }
        if (f % 60 == 20) fx->TreeParticle(p + Vec3{-3, 0, 4});
        if (f % 60 == 30) fx->PlayDustPs(p + Vec3{2, 0, 4});
        if (f % 60 == 40) fx->PlayBombFx(p + Vec3{-2, 0, 6});
        if (f % 120 == 50) {
            fx->PlayPowSound();
            fx->PlayWhip();
            fx->PlayOuchSound();
            fx->BellRing();
            fx->PlayPopoSound();
        }
    }
};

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
    const bool powers = state.range(1) != 0;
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
    PowerScript script;
    if (powers && !script.find(Engine::current().world())) {
        state.SkipWithError("no run scene");
        return;
    }
    app.input().post_key(Key::kUp, true);
    const int warm = powers ? 2 * PowerScript::kCycle : 240;
    for (int i = 0; i < warm; ++i) {
        // A weave, so the skids and their sound come and go.
        if (i % 240 == 60) app.input().post_key(Key::kLeft, true);
        if (i % 240 == 120) app.input().post_key(Key::kLeft, false);
        if (powers) script.step();
        app.frame(dt);
    }
    if (powers) {
        // Every land copy not on the road is put out where it is parked for a frame, all at
        // once, so each list that holds them has reached its largest, until each crossing
        // animal on them has had its first frame; the heroes fly once each. A road of 48 s
        // lays only some of the lands.
        std::vector<GameObject*> lands;
        std::vector<AnimalControl*> animals;
        MyPoolNew* p = MyPoolNew::poolNew;
        for (auto list : {p->pooled_lands_big(), p->pooled_lands_mid(), p->pooled_lands_small()})
            for (const auto& r : list) {
                lands.push_back(r.get());
                std::vector<AnimalControl*> a;
                r->get_components_in_children<AnimalControl>(a, true);
                animals.insert(animals.end(), a.begin(), a.end());
            }
        auto all_started = [&] {
            for (AnimalControl* a : animals)
                if (a->recorded_local_pos() == Vec3{}) return false;
            return true;
        };
        for (int k = 0; k < 16 && (k < 2 || !all_started()); ++k) {
            std::vector<GameObject*> out;
            for (GameObject* l : lands)
                if (!l->active_self()) out.push_back(l);
            for (GameObject* l : out) l->set_active(true);
            app.frame(dt);
            for (GameObject* l : out) l->set_active(false);
        }
        if (GameManager* gm = GameManager::gameMan) {
            for (auto& h : gm->allHeroes) h->set_active(true);
            app.frame(dt);
            for (auto& h : gm->allHeroes) h->set_active(false);
        }
        // Then five minutes of the script, long enough for the road's own high-water marks
        // (obstacles, props, heroes and texts) to be reached.
        for (int i = 0; i < 5 * 60 * 60; ++i) {
            script.step();
            app.frame(dt);
        }
    }
    size_t before = bench::allocation_count();
    int64_t frames = 0;
    for (auto _ : state) {
        if (powers) script.step();
        app.frame(dt);
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::allocation_count() - before) / double(frames);
    state.counters["sim_speed_x"] = benchmark::Counter(double(frames) * dt, benchmark::Counter::kIsRate);
    if (powers) {
        state.counters["alive"] = script.car->IsAlive;
        state.counters["missile_rack"] = double(script.car->missile_rack().size());
    }
    set_log_quiet(false);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RunFrameHeadless)
    ->ArgNames({"car", "powers"})
    ->Args({0, 0})
    ->Args({7, 0})
    ->Args({9, 0})
    ->Args({0, 1})
    ->Args({9, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3000);

}  // namespace
}  // namespace qv
