// Plain types the game sees from physics: force modes, constraints, contacts, ray hits.
// No Bullet type may appear here or in any header the game includes.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace qv {

class Collider;
class Rigidbody;

// How add_force and friends read their vector.
enum class ForceMode : uint8_t {
    kForce,           // newtons, spread over the next step
    kImpulse,         // newton-seconds, at once
    kAcceleration,    // m/s², spread over the next step, mass ignored
    kVelocityChange,  // m/s, at once, mass ignored
};

// Freeze flags in world axes; the values are the ones scene data writes.
enum class RigidbodyConstraints : uint32_t {
    kNone = 0,
    kFreezePositionX = 1u << 1,
    kFreezePositionY = 1u << 2,
    kFreezePositionZ = 1u << 3,
    kFreezeRotationX = 1u << 4,
    kFreezeRotationY = 1u << 5,
    kFreezeRotationZ = 1u << 6,
    kFreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
    kFreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
    kFreezeAll = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6),
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return RigidbodyConstraints(uint32_t(a) | uint32_t(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return RigidbodyConstraints(uint32_t(a) & uint32_t(b));
}
constexpr bool any(RigidbodyConstraints c) { return uint32_t(c) != 0; }

// Whether a query sees trigger colliders; kUseGlobal follows PhysicsWorld::queries_hit_triggers.
enum class QueryTriggers : uint8_t { kUseGlobal, kIgnore, kCollide };

inline constexpr uint32_t kAllLayers = 0xffffffffu;
inline constexpr float kInfiniteDistance = std::numeric_limits<float>::infinity();

// One point of a collision, seen from the object that receives the notification.
struct ContactPoint {
    Vec3 point;                       // world, midway between the two surfaces
    Vec3 normal;                      // world, from the other collider towards this one
    float separation = 0;             // metres; negative while they overlap
    Collider* this_collider = nullptr;
    Collider* other_collider = nullptr;
};

// What on_collision_enter/stay/exit receive. Valid only during the call.
struct Collision {
    static constexpr int kMaxContacts = 4;

    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // the other collider's body, if it has one
    // The other body's velocity minus this one's, at the start of the step (m/s).
    Vec3 relative_velocity;
    // Impulse the solver applied to this object in the step (N·s); zero on exit.
    Vec3 impulse;
    int contact_count = 0;           // zero on exit
    ContactPoint contacts[kMaxContacts];

    GameObject& game_object() const;  // the other collider's object
    Transform& transform() const { return game_object().transform(); }
    const ContactPoint& contact(int i) const { return contacts[i]; }
};

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    Rigidbody* rigidbody() const;  // the hit collider's body, if any
    Transform& transform() const;
};

}  // namespace qv
