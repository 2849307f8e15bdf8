// Steady play allocates nothing per physics step: a counting operator new for our code
// and the physics module's count of Bullet's own allocations.
#include <cmath>

#include "physics_fixture.h"

// Counted by the operator new of heap_counter.cpp while g_count_news is set.
extern long g_news;
extern bool g_count_news;

namespace qv::test {
namespace {

// Back and forth along x through whatever lies there, moved by code every step.
class Shuttle : public Behaviour {
public:
    float phase = 0;
    void fixed_update() override {
        phase += 0.05f;
        Vec3 p = transform().position();
        transform().set_position({std::sin(phase) * 6, p.y, p.z});
    }
};

TEST_F(PhysicsTest, SteadyStepsAllocateNothing) {
    ground();
    for (int i = 0; i < 6; ++i) {
        GameObject& c = make("crate", {float(i) * 2 - 5, 0.5f + float(i % 2) * 3, 4});
        box(c);
        body(c);
    }
    int enters = 0;
    for (int i = 0; i < 4; ++i) {
        GameObject& z = make("zone", {float(i) * 3 - 4.5f, 1, 0});
        box(z, {1, 2, 1}, true);
        ContactLog& l = listen(z);
        l.log = nullptr;  // receives, writes nothing
        l.on_event = [&enters](const std::string& ev, Collider&) { enters += ev == "trigger_enter"; };
    }
    for (int i = 0; i < 3; ++i) {
        GameObject& m = make("mover", {0, 1, float(i) * 0.5f - 0.5f});
        box(m, {0.4f, 0.4f, 0.4f});
        body(m, true);
        m.add_component<Shuttle>().phase = float(i);
        listen(m).log = nullptr;
    }
    GameObject& spinner = make("spinner", {0, 5, -6});
    spinner.add_component<SphereCollider>();
    body(spinner, false, false);
    spinner.add_component<ConstantForce>().relative_torque = {0, 0.1f, 0};

    step(400);  // every pair the shuttles make has been made once
    uint64_t bullet_before = physics.stats().bullet_allocations;
    ASSERT_GT(bullet_before, 0u) << "the Bullet counter sees Bullet's heap";
    enters = 0;
    g_news = 0;
    g_count_news = true;
    step(1000);
    g_count_news = false;
    EXPECT_EQ(g_news, 0);
    EXPECT_EQ(physics.stats().bullet_allocations - bullet_before, 0u);
    EXPECT_GT(enters, 20) << "pairs kept coming and going while counted";
    EXPECT_GT(physics.stats().contacts, 0);
}

}  // namespace
}  // namespace qv::test
