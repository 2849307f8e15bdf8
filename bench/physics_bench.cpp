// Physics cost in a scene shaped like a run: 300 static colliders, 100 kinematic traffic
// cars moved by code, 50 dynamic wrecks and props, 40 triggers. Per step and per ray cast.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace qv {
namespace {

// Counts what the car's sensor would sort by tag; nothing else.
class Sensor : public Behaviour {
public:
    int hits = 0;
    void on_trigger_enter(Collider&) override { ++hits; }
};

struct RunScene {
    Engine engine;
    PhysicsWorld physics{engine};
    std::vector<Transform*> traffic;
    std::vector<float> speeds;
    std::vector<Rigidbody*> wrecks;
    Transform* car = nullptr;
    int step_count = 0;

    RunScene() {
        World& w = engine.world();
        int player = w.layer_id("Player");
        // 300 static colliders: 100 road tiles and 200 kerbs, walls and props beside them.
        for (int i = 0; i < 100; ++i) {
            GameObject& tile = w.create("Ground");
            tile.transform().set_position({0, -0.5f, i * 6.0f});
            tile.add_component<BoxCollider>().set_size({12, 1, 6});
            for (int side = -1; side <= 1; side += 2) {
                GameObject& wall = w.create("Wall");
                wall.transform().set_position({side * 6.5f, 1, i * 6.0f + (side > 0 ? 1.5f : 0)});
                wall.add_component<BoxCollider>().set_size({1, 2, i % 3 == 0 ? 6.0f : 2.0f});
            }
        }
        // 100 traffic cars in four lanes, kinematic, driven by code.
        for (int i = 0; i < 100; ++i) {
            GameObject& c = w.create("TrafficCar");
            c.transform().set_position({-4.5f + float(i % 4) * 3, 0.6f, float(i) * 6.0f});
            c.add_component<BoxCollider>().set_size({1.8f, 1.2f, 4});
            c.add_component<Rigidbody>().set_is_kinematic(true);
            traffic.push_back(&c.transform());
            speeds.push_back(0.08f + 0.02f * float(i % 5));
        }
        // 50 dynamic bodies: wrecks and loose props, half of them blown about now and then.
        for (int i = 0; i < 50; ++i) {
            GameObject& p = w.create("Prop");
            p.transform().set_position({float(i % 5) * 2 - 4, 0.5f + float(i % 2) * 1.0f, float(i) * 12 + 3});
            p.add_component<BoxCollider>().set_size({1, 1, 1});
            wrecks.push_back(&p.add_component<Rigidbody>());
        }
        // 39 coins (static triggers) and the player's car (kinematic, trigger body below).
        for (int i = 0; i < 39; ++i) {
            GameObject& coin = w.create("Coin");
            coin.transform().set_position({float(i % 3) * 3 - 3, 0.8f, float(i) * 15 + 7});
            auto& s = coin.add_component<SphereCollider>();
            s.set_radius(0.5f);
            s.set_is_trigger(true);
        }
        GameObject& root = w.create("Player");
        root.set_layer(player);
        root.transform().set_position({0, 0.6f, 0});
        root.add_component<Rigidbody>().set_is_kinematic(true);
        GameObject& body = w.create("CarBody", &root.transform());
        body.transform().set_local_position({0, 0, 0});
        auto& bc = body.add_component<BoxCollider>();
        bc.set_size({1.8f, 1.2f, 4});
        bc.set_is_trigger(true);
        body.add_component<Sensor>();
        car = &root.transform();
        for (int i = 0; i < 100; ++i) step();
    }

    // What a run does between physics steps: traffic and the car moved by code, and now and
    // then a blast that wakes a few wrecks.
    void move() {
        for (size_t i = 0; i < traffic.size(); ++i) {
            Vec3 p = traffic[i]->position();
            p.z += speeds[i];
            if (p.z > 600) p.z -= 600;
            traffic[i]->set_position(p);
        }
        Vec3 c = car->position();
        c.z = std::fmod(c.z + 0.3f, 600.0f);
        c.x = std::sin(float(step_count) * 0.05f) * 3;
        car->set_position(c);
        if (step_count % 25 == 0)
            for (size_t i = size_t(step_count / 25) % 2; i < wrecks.size(); i += 4)
                wrecks[i]->add_explosion_force(6, wrecks[i]->position() - Vec3{0.3f, 0.5f, 0}, 3, 0.5f,
                                               ForceMode::kImpulse);
        ++step_count;
    }
    void step() {
        move();
        physics.physics_step(0.02f);
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    RunScene scene;
    for (auto _ : state) scene.step();
    PhysicsWorld::Stats s = scene.physics.stats();
    state.counters["bodies"] = s.bodies;
    state.counters["colliders"] = s.colliders;
    state.counters["contacts"] = s.contacts;
    state.SetLabel("code moves + one physics step");
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_RayCast(benchmark::State& state) {
    RunScene scene;
    // Short rays down onto the road and long ones along it, as taps and sight checks do.
    std::vector<Ray> rays;
    for (int i = 0; i < 256; ++i) {
        float z = float(i) * 2.3f;
        if (i % 2)
            rays.push_back({{float(i % 7) - 3, 10, z}, {0, -1, 0}});
        else
            rays.push_back({{float(i % 5) - 2, 0.6f, z}, {0.02f, 0, 1}});
    }
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        RaycastHit hit;
        hits += scene.physics.raycast(rays[i], 100, kAllLayers, &hit);
        benchmark::DoNotOptimize(hit);
        i = (i + 1) % rays.size();
    }
    state.counters["hit_rate"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(BM_RayCast)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace qv
