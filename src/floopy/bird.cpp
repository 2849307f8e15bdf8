// Bird. Flaps are impulses on top of whatever the body is doing; the drag a flap restores
// bleeds away again, so a falling bird falls faster the longer it is left alone.
#include "floopy/bird.h"

#include "floopy/floopy.h"
#include "menu/menu_ui_manager.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace qv {

void Bird::visit_refs(RefVisitor& v) {
    v(rig);
    v(game);
}

void Bird::start() {
    Transform* parent = transform().parent();
    game = parent ? parent->game_object().get_component<Floopy>() : nullptr;
    rig = game_object().get_component<Rigidbody>();
    iniDrag = rig->drag();
    coin_tag_ = world().tag_id("Coin");
    finish_tag_ = world().tag_id("Finish");
}

void Bird::update() {
    if (rig->is_kinematic()) return;
    const float dt = game_time().delta_time();
    if (floopy_tap() && !game->IsDead && transform().local_position().y < floopy_layout::kFlapCeiling) Jump();
    Rotation();
    rig->set_drag(step_towards(rig->drag(), 0.0f, 10 * dt));
}

void Bird::Jump() {
    rig->add_force(Vec3::up() * jumpForce, ForceMode::kImpulse);
    tarRot = {0, 0, -60};
    rig->set_drag(iniDrag);
    scheduler().cancel_invoke(*this);
    scheduler().invoke(this, &Bird::LookDown, "LookDown", 0.25f);
    game->menuUI->JumpSound();
}

void Bird::Rotation() {
    transform().set_local_rotation(
        rotation_blend(transform().local_rotation(), Quat::euler(tarRot), 4 * game_time().delta_time()));
}

void Bird::LookDown() { tarRot = {0, 0, 60}; }

void Bird::on_trigger_enter(Collider& other) {
    if (game->IsDead) return;
    GameObject& o = other.game_object();
    if (o.compare_tag(coin_tag_))
        game->AddScore();
    else if (o.compare_tag(finish_tag_))
        game->GameOver();
}

}  // namespace qv
