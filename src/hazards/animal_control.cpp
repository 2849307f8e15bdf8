// AnimalControl. Steps and distance checks are delayed calls; nothing runs per frame.
#include "hazards/animal_control.h"

#include "hud/fx_manager.h"
#include "platform/anim/animator.h"
#include "platform/anim/handler.h"
#include "platform/audio/audio_source.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "world/my_pool_new.h"

namespace qv {

namespace {
// Lets a roadside animal step about until a car hits it or the player has left it behind. Enabling
// it resets its state and schedules two calls: a step that books the next one, and a distance
// check that repeats. Steps do nothing until the animal has been seen, and a hit stops them but
// not the check. Disabling cancels both, so the same object can be enabled again for another use.
constexpr uint32_t kDefaultLayerMask = 1;  // the line test sees the default layer only
}

void AnimalControl::visit_refs(RefVisitor& v) {
    v(body);
    v(anim);
    v(player);
    v(voice_source_);
}

void AnimalControl::awake() {
    npc_tag_ = world().tag_id("NPC");
    car_body_tag_ = world().tag_id("CarBody");
    coin_tag_ = world().tag_id("Coin");
}

void AnimalControl::start() {
    // The tag makes other animals' line tests ignore this one.
    game_object().set_tag(npc_tag_);
    anim = game_object().get_component<Animator>();
    if (anim) {
        anim->set_update_mode(AnimatorUpdateMode::kAnimatePhysics);
        move_id_ = anim->trigger_id("Move");
        dead_id_ = anim->trigger_id("Dead");
    }
    player = pool::run_player();
    Transform& t = transform();
    // Recorded before the random shift, so each later use shifts from the original place and the
    // shifts do not add up.
    localPos = t.local_position();
    localRot = t.local_euler_angles();
    t.set_local_position(localPos - Vec3{float(rng().range(-3, 3)), 0, 0});
    if (!voice) {
        // A source the scene put ready is taken, so a first frame deep into a run does
        // not reach the heap; otherwise one is added.
        AudioSource* ready = game_object().get_component<AudioSource>();
        AudioSource& src = ready ? *ready : game_object().add_component<AudioSource>();
        FxManager* fx = FxManager::fxMan;
        int pick = rng().range(0, 2);
        // The draw is checked against the list, so a short list leaves the source without a clip.
        if (fx && size_t(pick) < fx->peopleVoices.size()) src.set_clip(fx->peopleVoices[size_t(pick)]);
        src.set_loop(true);
        src.set_spatial_blend(1);
        src.set_distances(0.1f, 3);
        voice_source_ = &src;
        // About one animal in five makes itself heard.
        if (rng().range(0, 100) < 20) src.play();
    }
    scheduler().invoke(this, &AnimalControl::Walk, "Walk", stepDelay);
    scheduler().invoke_repeating(this, &AnimalControl::CheckDist, "CheckDist", 5, 1);
}

void AnimalControl::on_enable() {
    IsAlive = true;
    InView = false;
    crossing_traced_ = false;
    // A zero position means the first frame has not recorded it yet (or the template put
    // the animal exactly at its parent's origin, which then stays where it is).
    if (localPos != Vec3{}) {
        transform().set_local_position(localPos - Vec3{float(rng().range(-3, 3)), 0, 0});
        transform().set_local_euler_angles(localRot);
    }
    // Removes any scaling left from the last use.
    if (body) body->transform().set_local_scale(Vec3::one());
    scheduler().invoke(this, &AnimalControl::Walk, "Walk", rng().range(0.5f, 1.5f));
    scheduler().invoke_repeating(this, &AnimalControl::CheckDist, "CheckDist", 5, 1);
}

// Calls left pending would run beside the ones the next enable schedules.
void AnimalControl::on_disable() { scheduler().cancel_invoke(*this); }

void AnimalControl::on_become_visible() {
    // Takes effect when the next Walk books its successor.
    stepDelay = rng().range(0.5f, 1.5f);
    InView = true;
}

// Only turns the animal and fires the Move trigger; it sets no position. It books itself again
// even while unseen, so stepping starts soon after the animal comes into view.
void AnimalControl::Walk() {
    if (InView) {
        if (IsAnythingAhead()) {
            Vec3 e = transform().euler_angles();
            // A half turn: a heading of 90 becomes -90, back the way it came.
            transform().set_euler_angles({e.x, e.y - 180, e.z});
        }
        if (anim) anim->set_trigger(move_id_);
        if (!crossing_traced_) {
            crossing_traced_ = true;
            trace_event("cross");
        }
    }
    scheduler().invoke(this, &AnimalControl::Walk, "Walk", stepDelay);
}

bool AnimalControl::IsAnythingAhead() {
    PhysicsWorld* pw = PhysicsWorld::find();
    if (!pw) return false;
    Vec3 from = transform().position() + Vec3{0, 0.4f, 0};
    Vec3 to = from + transform().forward() * 1.5f;
    RaycastHit hit;
    if (!pw->linecast(from, to, kDefaultLayerMask, &hit)) return false;
    GameObject& o = hit.collider->game_object();
    if (o.compare_tag(npc_tag_)) return false;
    return !o.compare_tag(coin_tag_);
}

void AnimalControl::on_trigger_enter(Collider& other) {
    // The alive check keeps a car with several colliders from killing it twice.
    if (IsAlive && other.game_object().compare_tag(car_body_tag_)) Die();
}

void AnimalControl::Die() {
    IsAlive = false;
    if (anim) anim->set_trigger(dead_id_);
    // Only the steps stop. The distance check goes on, so a dead animal is still put away once
    // passed.
    scheduler().cancel_invoke(*this, "Walk");
    if (FxManager* fx = FxManager::fxMan) {
        if (voice)
            fx->GlobalAudioPlayer(voice);
        else
            fx->PlayOuchSound();
    }
    trace_event("dead");
}

void AnimalControl::CheckDist() {
    // With the player at z 60, an animal at 49 goes to sleep and one at 50 stays. Without a player
    // it is never put away here.
    if (player && player->transform().position().z - transform().position().z > 10) Sleep();
}

// Going inactive runs on_disable, which clears the pending calls.
void AnimalControl::Sleep() { game_object().set_active(false); }

void AnimalControl::trace_event(const char* what) const {
    Trace& tr = trace();
    if (!tr.enabled()) return;
    char path[256];
    JsonLine l = tr.begin("npc");
    l.str("what", what).str("kind", game_object().name()).str("obj", object_path(game_object(), path, sizeof path));
    tr.emit(l);
}

}  // namespace qv
