// The demo scene: a stack of crates settles on the ground and is blown apart by an
// explosion impulse, with its contacts in the trace. Run twice, it must agree to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace qv {
namespace {

struct DemoResult {
    std::vector<Vec3> before;  // settled, just before the blast
    std::vector<Vec3> after;   // two seconds later
    std::vector<Quat> turned;
    std::vector<std::string> trace_lines;
    int sleeping_before = 0;
};

// A 2 x 2 footprint, four crates high, on a slab; blast at the foot of the stack.
DemoResult run_demo() {
    DemoResult out;
    std::FILE* f = std::tmpfile();
    trace().open(f);
    {
        Engine engine;
        PhysicsWorld physics(engine);
        World& w = engine.world();
        GameObject& ground = w.create("ground");
        ground.transform().set_position({0, -0.5f, 0});
        ground.add_component<BoxCollider>().set_size({40, 1, 40});
        std::vector<Rigidbody*> crates;
        for (int level = 0; level < 4; ++level)
            for (int i = 0; i < 4; ++i) {
                std::string name = "crate" + std::to_string(level) + std::to_string(i);
                GameObject& c = w.create(name);
                c.transform().set_position({(i % 2) * 1.02f - 0.51f, 0.5f + level * 1.001f,
                                            (i / 2) * 1.02f - 0.51f});
                c.add_component<BoxCollider>();
                crates.push_back(&c.add_component<Rigidbody>());
            }
        for (int i = 0; i < 150; ++i) engine.step_frame(0.02f);
        for (Rigidbody* rb : crates) {
            out.before.push_back(rb->transform().position());
            out.sleeping_before += rb->is_sleeping();
        }
        for (Rigidbody* rb : crates)
            rb->add_explosion_force(10, {0.3f, 0, 0.2f}, 8, 1, ForceMode::kImpulse);
        for (int i = 0; i < 200; ++i) engine.step_frame(0.02f);
        for (Rigidbody* rb : crates) {
            out.after.push_back(rb->transform().position());
            out.turned.push_back(rb->transform().rotation());
        }
    }
    std::fflush(f);
    std::rewind(f);
    char line[4096];
    while (std::fgets(line, sizeof line, f))
        if (std::strstr(line, "\"ev\":\"contact\"")) out.trace_lines.emplace_back(line);
    trace().close();
    return out;
}

TEST(PhysicsDemo, StackBlownApartWithContactsInTheTrace) {
    DemoResult r = run_demo();
    ASSERT_EQ(r.before.size(), 16u);
    // Settled: every crate stands where it was put, to a centimetre.
    for (size_t i = 0; i < r.before.size(); ++i) {
        float want_y = 0.5f + float(i / 4) * 1.0f;
        EXPECT_NEAR(r.before[i].y, want_y, 0.03f) << i;
    }
    // Blown apart: every crate ends further from the blast, the stack is down.
    int moved_far = 0;
    float top = 0;
    for (size_t i = 0; i < r.after.size(); ++i) {
        Vec3 d0 = r.before[i] - Vec3{0.3f, 0, 0.2f}, d1 = r.after[i] - Vec3{0.3f, 0, 0.2f};
        float h0 = std::sqrt(d0.x * d0.x + d0.z * d0.z), h1 = std::sqrt(d1.x * d1.x + d1.z * d1.z);
        EXPECT_GT(h1, h0) << "crate " << i << " came closer to the blast";
        moved_far += h1 > h0 + 1.0f;
        top = std::max(top, r.after[i].y);
    }
    EXPECT_GE(moved_far, 12) << "most crates thrown a metre or more";
    EXPECT_LT(top, 2.5f) << "nothing stays stacked four high";

    // The trace holds the contacts: landing on the ground, crate on crate, and the
    // pairs the blast broke.
    auto has = [&](const char* a, const char* b) {
        for (const std::string& l : r.trace_lines)
            if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("\"phase\":\"enter\",\"kind\":\"collision\",\"a\":\"ground\"", "crate0"));
    EXPECT_TRUE(has("\"phase\":\"enter\",\"kind\":\"collision\",\"a\":\"crate0", "\"b\":\"crate1"));
    EXPECT_TRUE(has("\"phase\":\"exit\",\"kind\":\"collision\",\"a\":\"crate0", "\"b\":\"crate1"));
    EXPECT_TRUE(has("\"phase\":\"exit\"", "\"frame\":152"));
}

TEST(PhysicsDemo, SameRunSameBitsAndSameContacts) {
    DemoResult a = run_demo();
    DemoResult b = run_demo();
    ASSERT_EQ(a.after.size(), b.after.size());
    EXPECT_EQ(std::memcmp(a.after.data(), b.after.data(), a.after.size() * sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(a.turned.data(), b.turned.data(), a.turned.size() * sizeof(Quat)), 0);
    EXPECT_EQ(a.trace_lines, b.trace_lines);
    EXPECT_GT(a.trace_lines.size(), 40u);
}

}  // namespace
}  // namespace qv
