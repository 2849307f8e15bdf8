// Shared set-up for the physics tests: an engine with a physics world, small scene
// builders, and a behaviour that writes every contact notification into a log.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/constant_force.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace qv::test {

// Lines "frame receiver event other", in delivery order.
class ContactLog : public Behaviour {
public:
    // Not owned. While null, no line is recorded, though on_event still runs; listen() points it
    // at the fixture's log.
    std::vector<std::string>* log = nullptr;
    std::function<void(const std::string& event, Collider& other)> on_event;
    // Overwritten by enter, stay and exit alike; trigger events leave it untouched.
    Collision last_collision;

    void on_trigger_enter(Collider& o) override { add("trigger_enter", o); }
    void on_trigger_stay(Collider& o) override { add("trigger_stay", o); }
    void on_trigger_exit(Collider& o) override { add("trigger_exit", o); }
    void on_collision_enter(const Collision& c) override { collide("collision_enter", c); }
    void on_collision_stay(const Collision& c) override { collide("collision_stay", c); }
    void on_collision_exit(const Collision& c) override { collide("collision_exit", c); }

private:
    void collide(const char* ev, const Collision& c) {
        // Stored before add() runs, so an on_event handler can already read the details of the
        // contact it is told about.
        last_collision = c;
        add(ev, *c.collider);
    }
    void add(const char* ev, Collider& other) {
        if (log)
            log->push_back(std::to_string(Engine::current().time().frame_count) + " " +
                           game_object().name() + " " + ev + " " + other.game_object().name());
        // The handler runs after the line is logged, so anything it logs itself comes later. An
        // empty handler is skipped, since calling one would throw.
        if (on_event) on_event(ev, other);
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    // Must stay ahead of physics and world: members are built in declaration order and both
    // initialisers use the engine. Destruction runs in reverse, so the physics world goes first.
    Engine engine;
    PhysicsWorld physics{engine};
    World& world = engine.world();
    std::vector<std::string> log;

    // Each frame lasts 0.02 s, which the expected values in the tests build on: step(10) is 0.2 s.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine.step_frame(0.02f);
    }
    GameObject& make(const char* name, Vec3 pos, Transform* parent = nullptr) {
        GameObject& o = world.create(name, parent);
        // Set after parenting and in world space, so pos is not relative to the parent.
        o.transform().set_position(pos);
        return o;
    }
    BoxCollider& box(GameObject& o, Vec3 size = Vec3::one(), bool trigger = false) {
        auto& b = o.add_component<BoxCollider>();
        b.set_size(size);
        b.set_is_trigger(trigger);
        return b;
    }
    Rigidbody& body(GameObject& o, bool kinematic = false, bool gravity = true) {
        auto& rb = o.add_component<Rigidbody>();
        rb.set_is_kinematic(kinematic);
        rb.set_use_gravity(gravity);
        return rb;
    }
    ContactLog& listen(GameObject& o) {
        auto& l = o.add_component<ContactLog>();
        // Listeners share one log, which keeps the delivery order between different receivers
        // visible.
        l.log = &log;
        return l;
    }
    // A static slab whose top face is at y = 0.
    GameObject& ground(const char* name = "ground", Vec3 size = {20, 1, 20}) {
        GameObject& g = make(name, {0, -size.y * 0.5f, 0});
        box(g, size);
        return g;
    }
    int count(const std::string& needle) const {
        int n = 0;
        // Counts matching lines, not occurrences, and matches substrings: "enter" finds both
        // trigger_enter and collision_enter.
        for (const std::string& l : log) n += l.find(needle) != std::string::npos;
        return n;
    }
};

}  // namespace qv::test
