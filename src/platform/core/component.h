// Component: what an object carries. Behaviours override the lifecycle hooks they need;
// the engine only calls hooks a class overrides (found at add_component time).
#pragma once

#include <cstdint>

namespace qv {

class GameObject;
class Transform;
class Collider;
class Component;
struct Collision;
class RefVisitor;

// Which per-frame hooks a class overrides, so the world only walks those lists.
enum HookBits : uint32_t {
    kHookUpdate = 1u << 0,
    kHookLateUpdate = 1u << 1,
    kHookFixedUpdate = 1u << 2,
    kHookStart = 1u << 3,
};

class Component {
public:
    Component() = default;
    Component(const Component& o) : enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    GameObject& game_object() const { return *owner_; }
    Transform& transform() const;

    // Switched-off components run no steps; the object's active flag is separate.
    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    // Enabled and its object active in the hierarchy (and not a template).
    bool is_active_and_enabled() const { return live_; }
    bool started() const { return started_; }

    // [SECTION] Lifecycle, in the order the engine runs them.
    virtual void awake() {}
    virtual void on_enable() {}
    virtual void start() {}
    virtual void fixed_update() {}
    virtual void update() {}
    virtual void late_update() {}
    virtual void on_disable() {}
    virtual void on_destroy() {}

    // [SECTION] Contacts (fed by physics) and visibility (fed by drawing).
    virtual void on_trigger_enter(Collider&) {}
    virtual void on_trigger_stay(Collider&) {}
    virtual void on_trigger_exit(Collider&) {}
    virtual void on_collision_enter(const Collision&) {}
    virtual void on_collision_stay(const Collision&) {}
    virtual void on_collision_exit(const Collision&) {}
    virtual void on_become_visible() {}
    virtual void on_become_invisible() {}

    // References this component holds into scene objects, so a copy can point into itself.
    virtual void visit_refs(RefVisitor&) {}

    // Engine-internal state; the world owns these.
    struct Internal {
        Component* (*clone)(const Component&) = nullptr;
        uint32_t hooks = 0;
        int32_t slot[3] = {-1, -1, -1};  // index in the update, late, fixed lists
        bool in_start_queue = false;
        bool awoken = false;
    };
    Internal& internal() { return internal_; }

private:
    friend class World;
    friend class GameObject;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool live_ = false;
    bool started_ = false;
    Internal internal_;
};

// Script components of the game derive from this; the name says what they are.
using Behaviour = Component;

}  // namespace qv
