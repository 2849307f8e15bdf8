// Small headless stages for the world tests: an engine, a fake "Player" object the test
// moves by hand, land and pickup templates, and probes that count lifecycle steps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "world/my_pool_new.h"

namespace qv::test {

// Counts the lifecycle steps of the object it sits on.
class Probe : public Behaviour {
public:
    int enables = 0, disables = 0, starts = 0;
    double last_enable_time = -1;
    void on_enable() override {
        ++enables;
        last_enable_time = game_time().time;
    }
    void on_disable() override { ++disables; }
    void start() override { ++starts; }
};

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.random().reseed(0x5eed0001u);
        set_log_quiet(true);
        player = &w.create("Player");
        player->set_tag("Player");
    }
    void TearDown() override { set_log_quiet(false); }

    // Runs frames of 1/60 s until `seconds` of game time have passed.
    void run(float seconds, float dt = 1.0f / 60.0f) {
        int n = int(seconds / dt + 0.5f);
        for (int i = 0; i < n; ++i) engine.step_frame(dt);
    }
    void frame() { engine.step_frame(1.0 / 60.0); }

    void move_player_z(float z) {
        Vec3 p = player->transform().position();
        player->transform().set_position({p.x, p.y, z});
    }

    // A template with a probe; `extra` adds what a test needs.
    GameObject& make_template(const std::string& name,
                              const std::function<void(GameObject&)>& extra = {}) {
        GameObject& t = w.create_template(name);
        t.add_component<Probe>();
        if (extra) extra(t);
        return t;
    }

    // A pool whose fields `configure` sets before its creation step runs.
    MyPoolNew& make_pool(const std::function<void(MyPoolNew&)>& configure) {
        w.begin_batch();
        MyPoolNew& p = w.create("Pool").add_component<MyPoolNew>();
        configure(p);
        w.end_batch();
        return p;
    }

    // The rng as it stands, to foresee the next draws without taking them.
    Random peek() const { return const_cast<Engine&>(engine).random(); }

    static int active_count(std::span<const Ref<GameObject>> list) {
        return int(std::count_if(list.begin(), list.end(),
                                 [](const Ref<GameObject>& r) { return r && r->active_in_hierarchy(); }));
    }

    Engine engine;
    World& w = engine.world();
    GameObject* player = nullptr;
};

}  // namespace qv::test
