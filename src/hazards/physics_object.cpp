// PhysicsObject and Rotate.
#include "hazards/physics_object.h"

#include "hud/fx_manager.h"
#include "platform/anim/handler.h"
#include "platform/audio/audio_source.h"
#include "platform/core/trace.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/rigidbody.h"

namespace qv {

void PhysicsObject::visit_refs(RefVisitor& v) {
    v(aud);
    v(rig);
}

void PhysicsObject::awake() { player_tag_ = world().tag_id("Player"); }

// Until this has run, aud and rig are empty, so an earlier knock can raise dust but makes no sound
// and gets no push.
void PhysicsObject::start() {
    aud = game_object().get_component<AudioSource>();
    if (aud) aud->set_spatial_blend(1);
    rig = game_object().get_component<Rigidbody>();
}

void PhysicsObject::on_collision_enter(const Collision& c) {
    if (hit && aud) aud->play_one_shot(*hit);
    GameObject& other = c.game_object();
    // The car's root carries the tag; its colliders may sit below it on the same body.
    bool by_car = other.compare_tag(player_tag_) ||
                  (c.rigidbody && c.rigidbody->game_object().compare_tag(player_tag_));
    if (by_car && rig) {
        // Across, the push may go either way; y and z start at 0, so it never adds a downward or a
        // backward z part.
        float x = rng().range(-0.2f, 0.2f);
        float y = rng().range(0.0f, 0.25f);
        float z = rng().range(0.0f, 0.33f);
        rig->add_force({x, y, z}, ForceMode::kImpulse);
    }
    // A collision reported without contact points puts the dust at the prop's own position.
    Vec3 at = c.contact_count > 0 ? c.contact(0).point : transform().position();
    if (FxManager* fx = FxManager::fxMan) fx->PlayDustPs(at);
    // Knocked by something that moves; resting on the ground is not news.
    Trace& tr = trace();
    if (tr.enabled() && c.rigidbody) {
        char path[256], by[256];
        JsonLine l = tr.begin("prop");
        l.str("obj", object_path(game_object(), path, sizeof path)).str("by", object_path(other, by, sizeof by));
        tr.emit(l);
    }
}

void Rotate::start() { angle = transform().euler_angles(); }

// The stored angles are written back whole, which is why turns made by other code do not last. The
// y angle is not wrapped: after 4 seconds it is 400 above its start, the same heading as 40.
void Rotate::update() {
    angle.y += game_time().delta_time() * 100;
    transform().set_euler_angles(angle);
}

}  // namespace qv
