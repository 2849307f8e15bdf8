// Autopilot: looks down five lanes with ray casts and steers for the freest one.
#include "app/autopilot.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "run/car_controller.h"

namespace qv {

namespace {
constexpr float kLook = 24.0f;
constexpr float kLanes[] = {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f};
}  // namespace

float Autopilot::room_ahead(Vec3 from, float x) const {
    PhysicsWorld* pw = PhysicsWorld::find();
    if (!pw) return kLook;
    RaycastHit hit;
    Vec3 origin{x, 0.6f, from.z + 1.2f};
    if (!pw->raycast(origin, Vec3{0, 0, 1}, kLook, kAllLayers, &hit, QueryTriggers::kCollide)) return kLook;
    // Coins and power boxes are worth driving into; everything else is in the way.
    GameObject& o = hit.collider->game_object();
    if (o.compare_tag("Coin") || o.compare_tag("Pick") || o.compare_tag("Best") || o.compare_tag("Tree") ||
        o.compare_tag("Ground") || o.compare_tag("Wall"))
        return kLook;
    return hit.distance;
}

void Autopilot::poll(Input& in) {
    World& w = world();
    // The car is looked up once a scene, not every frame.
    if (w.current_scene() != scene_ || (!car_ && --search_wait_ <= 0)) {
        scene_ = w.current_scene();
        search_wait_ = 30;
        GameObject* p = w.find_with_tag("Player");
        car_ = p ? p->get_component<CarController>() : nullptr;
    }
    bool up = false, left = false, right = false;
    if (CarController* car = car_.get(); car && car->IsAlive) {
        up = true;
        Vec3 pos = car->transform().position();
        float best = -1, best_x = target_x_;
        for (float lane : kLanes) {
            // Staying put wins ties, so the bot does not weave for nothing.
            float room = room_ahead(pos, lane) - 0.15f * std::fabs(lane - pos.x);
            if (room > best + 0.5f) {
                best = room;
                best_x = lane;
            }
        }
        target_x_ = best_x;
        float dx = target_x_ - pos.x;
        left = dx < -0.3f;
        right = dx > 0.3f;
    }
    if (up != up_) in.post_key(Key::kUp, up);
    if (left != left_) in.post_key(Key::kLeft, left);
    if (right != right_) in.post_key(Key::kRight, right);
    up_ = up;
    left_ = left;
    right_ = right;
}

}  // namespace qv
