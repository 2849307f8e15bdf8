// CarBody. The tags are tested in a fixed order and the first match decides.
#include "run/car_body.h"

#include "hazards/biome_fx.h"
#include "hud/fx_manager.h"
#include "hud/ui_manager.h"
#include "platform/anim/animator.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"
#include "run/car_controller.h"
#include "run/game_manager.h"
#include "world/traffic_car.h"

namespace qv {

namespace {
void trace_event(const char* ev) {
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin(ev);
    t.emit(l);
}
}  // namespace

void CarBody::awake() {
    World& w = world();
    // Filled by position, so this list must keep the order of the fields in Tags; a swap would
    // compile and send contacts to the wrong branch.
    tag_ = {w.tag_id("TrafficCar"), w.tag_id("Train"), w.tag_id("Jump"), w.tag_id("Coin"),
            w.tag_id("Pick"),       w.tag_id("Hole"),  w.tag_id("Tree"), w.tag_id("NPC"),
            w.tag_id("Biome"),      w.tag_id("Best")};
}

void CarBody::start() {
    // The car's root is three parents up: the body, then the body's animated container.
    Transform* t = &transform();
    // Stops early when there are fewer than three parents. The controller then stays null and
    // on_trigger_enter ignores every contact.
    for (int i = 0; i < 3 && t; ++i) t = t->parent();
    controller = t ? t->game_object().get_component<CarController>() : nullptr;
}

void CarBody::update() { ReduceCraziness(); }

// [SECTION] Contacts

void CarBody::on_trigger_enter(Collider& col) {
    CarController* car = controller.get();
    if (!car) return;
    GameObject& other = col.game_object();
    const TagId tag = other.tag();
    if (tag == kUntagged) return;
    FxManager* fx = FxManager::fxMan;
    if (tag == tag_.traffic) {
        // Without CanRun the contact is dropped whole: no death, and the other car is neither
        // exploded nor pushed.
        if (car->CanRun) hit_traffic(other);
    } else if (tag == tag_.train) {
        if (car->CanRun) hit_train(other);
    } else if (tag == tag_.jump) {
        // The pad's animation plays only for a car coming from the ground, while Jump is called in
        // either case.
        if (!car->IsJumping)
            if (auto* pad = other.get_component<Animator>()) pad->set_trigger("JumpPad");
        car->Jump();
    } else if (tag == tag_.coin) {
        // A coin caught in the air pays like any other but adds nothing to the craze meter.
        if (!car->IsJumping) IncreaseCrazyPow();
        if (fx) fx->CoinParticle(other.transform().position());
        other.set_active(false);
        if (ProgressManager::progress) ProgressManager::progress->collectedCoins += 1;
        if (Bank::myBank) Bank::myBank->myMoney += 1;
        if (UIManager::uiMan) UIManager::uiMan->UpdateCoinsText();
        trace_event("coin");
        // The wreck can still slide over coins after the death saved the coins file; paid
        // into the bank, they must reach the file too, or a restart of the game loses them.
        if (!car->IsAlive && ProgressManager::progress && Bank::myBank) ProgressManager::progress->SaveCoins();
    } else if (tag == tag_.pick) {
        // A box that is still showing keeps its place in fx; another one touched meanwhile neither
        // replaces it nor plays the sound.
        if (fx && (!fx->powerUp || !fx->powerUp->active_in_hierarchy())) {
            fx->powerUp = &other;
            fx->PlayPowSound();
        }
        // One power at a time: a box touched while hasPower is set gives no new one.
        if (!car->hasPower) SelectPowerUp();
    } else if (tag == tag_.hole) {
        if (car->CanRun) car->Die(other.transform().position(), false, true, "Hole");
    } else if (tag == tag_.tree) {
        if (fx) fx->TreeParticle(other.transform().position());
    } else if (tag == tag_.npc) {
        // People count only while no craze is running; from GoCrazy until the meter is empty they
        // are ignored.
        if (!CanGoCrazy) return;
        ++npcsKilled;
        // Three stars at most. The count itself goes on, so npcs_killed() can exceed 3, but later
        // hits add no star, trace or helicopter.
        if (npcsKilled > 3) return;
        if (UIManager::uiMan) UIManager::uiMan->AddStar(npcsKilled);
        Trace& t = trace();
        if (t.enabled()) {
            JsonLine l = t.begin("star");
            l.integer("n", npcsKilled);
            t.emit(l);
        }
        if (npcsKilled == 3 && fx) fx->ActivateHelicopter(transform().position());
    } else if (tag == tag_.biome) {
        if (auto* b = other.get_component<BiomeFx>()) car->ActivateSand(b->sandColor, b->skidColor);
    } else if (tag == tag_.best) {
        if (auto* ps = other.get_component_in_children<ParticleSystem>()) ps->play();
        if (fx) fx->PlayNewBestSound();
    }
}

void CarBody::on_trigger_exit(Collider& col) {
    if (col.game_object().tag() == tag_.biome && controller) controller->DeactivateSand();
}

void CarBody::hit_traffic(GameObject& other) {
    CarController& car = *controller;
    TrafficCar* traffic = other.get_component<TrafficCar>();
    // A traffic car that is no longer alive does not kill the player, but is still exploded below.
    // An object without a TrafficCar, such as a road block, does kill.
    if (!traffic || traffic->IsAlive) car.Die(other.transform().position(), true, true, "TrafficCar");
    Vec3 here = transform().position();
    if (traffic) {
        traffic->Explode(here);
        return;
    }
    // Anything else tagged as traffic (a road block) is knocked away as a solid object.
    Rigidbody* rb = other.get_component<Rigidbody>();
    if (!rb) return;
    // A kinematic body ignores forces, so this has to come before the explosion force or the block
    // would stay where it is.
    rb->set_is_kinematic(false);
    if (auto* box = other.get_component<BoxCollider>()) box->set_is_trigger(false);
    // The push grows with the car's forward velocity: at 30 the impulse is 10.
    rb->add_explosion_force(car.root_velocity_z() / 3, here, 2, 0.5f, ForceMode::kImpulse);
}

void CarBody::hit_train(GameObject& other) {
    CarController& car = *controller;
    // Unlike traffic, a train has no state that spares the player, and the death comes even if it
    // has no rigidbody to push.
    car.Die(other.transform().position(), true, true, "Train");
    Rigidbody* rb = other.get_component<Rigidbody>();
    if (!rb) return;
    rb->set_is_kinematic(false);
    rb->add_explosion_force(car.root_velocity_z() * 0.5f, transform().position(), 2, 1, ForceMode::kImpulse);
    // Detached so that the train moves by its own physics and no longer follows its former parent.
    other.transform().set_parent(nullptr);
}

// [SECTION] Craze meter

void CarBody::IncreaseCrazyPow() {
    GameManager* gm = GameManager::gameMan;
    // With a power of 1, a hundred coins fill the meter. Coins taken during a craze still add to
    // it and so prolong it: at a drain of 10 a second, each such coin is worth a tenth of a
    // second.
    crazePower += float(gm ? gm->coinPower : 1);
    if (UIManager::uiMan) UIManager::uiMan->UpdateCrazySlider(crazePower);
    // CanGoCrazy is false during a craze, so coins that lift the meter past 100 again do not start
    // a second one.
    if (crazePower >= 100 && CanGoCrazy) {
        GoCrazy();
        if (UIManager::uiMan) UIManager::uiMan->ShowGoCrazy();
    }
}

void CarBody::GoCrazy() {
    CanGoCrazy = false;
    if (controller) controller->GoCrazy();
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("craze");
        l.boolean("on", true);
        t.emit(l);
    }
}

void CarBody::ReduceCraziness() {
    // The meter drains only during a craze; before that, collected power is kept however long the
    // next coin takes.
    if (CanGoCrazy) return;
    // From 100 at the default drain of 10 a second, a craze without further coins lasts about 10
    // seconds.
    crazePower = step_towards(crazePower, 0.0f, game_time().delta_time() * crazePowerDrain);
    if (UIManager::uiMan) UIManager::uiMan->UpdateCrazySlider(crazePower);
    if (crazePower > 0) return;
    // Set again only at zero, which ends the craze and lets the meter trigger the next one and
    // people count again.
    CanGoCrazy = true;
    if (controller) controller->UnCrazy();
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("craze");
        l.boolean("on", false);
        t.emit(l);
    }
}

// [SECTION] Powers

void CarBody::SelectPowerUp() {
    if (!controller) return;
    // The upper bound is excluded, as in the pool lookups that pass a size, so the ids run from 1
    // to 5.
    int pow = rng().range(1, 6);
    controller->selectedPow = pow;
    controller->hasPower = true;
    if (UIManager::uiMan) UIManager::uiMan->RunPowerWheel(pow);
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("power");
        l.integer("id", pow).str("what", "select");
        t.emit(l);
    }
}

}  // namespace qv
