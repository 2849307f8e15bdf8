// GameManager.
#include "run/game_manager.h"

#include <cmath>

#include "cameras/follow_cam.h"
#include "hud/fx_manager.h"
#include "hud/ui_manager.h"
#include "platform/core/trace.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/storage/prefs.h"
#include "run/car_body.h"
#include "run/car_controller.h"
#include "run/player_maker.h"

namespace qv {

// Every Ref member of the class is passed on here; a new one needs its own line.
void GameManager::visit_refs(RefVisitor& v) {
    v(SpawnPos);
    v(player);
    v(hero);
    v(bestScore);
    v(doubler);
    v(newBest);
    v(shareImage);
    v(allHeroes);
    v(folCam);
}

// The order matters: gameMan is set before SpawnCar so that code woken by the car can find the
// manager, and the owner before registration because CarDump::dump dereferences it.
// PlayerMaker::pMaker must exist by now.
void GameManager::awake() {
    gameMan = this;
    car_dump_.owner = this;
    Engine::current().add_dump_section(this);
    Engine::current().add_dump_section(&car_dump_);
    SpawnCar();
}

// The engine holds plain pointers to both sections, so they must be withdrawn before this object
// goes. At shutdown the engine may already be gone, hence the check.
void GameManager::on_destroy() {
    if (Engine::exists()) {
        Engine::current().remove_dump_section(this);
        Engine::current().remove_dump_section(&car_dump_);
    }
    // A newer manager may already have taken the slot; its pointer must survive.
    if (gameMan == this) gameMan = nullptr;
}

void GameManager::SpawnCar() {
    GameObject& car = PlayerMaker::pMaker->GiveRealCar();
    car.transform().set_position(SpawnPos->transform().position());
}

void GameManager::start() {
    PlayerMaker::pMaker->HideLoading();
    SpawnBestScore();
    // The follow camera is looked for on the main camera's parent, not on the camera itself.
    // Without a parent, folCam keeps its scene value.
    if (Camera* main = Camera::main())
        if (Transform* p = main->transform().parent()) folCam = p->game_object().get_component<FollowCam>();
}

void GameManager::SpawnBestScore() {
    int longest = Prefs::current()->get_int("longestDist", 0);
    if (longest >= 1 && bestScore) {
        Transform& t = bestScore->transform();
        // A record of 100 puts the marker at z 512, centred on the road at its own height. With no
        // record of at least 1 it stays where the scene placed it.
        t.set_position({0, t.position().y, 5.0f * float(longest) + 12.0f});
    }
}

void GameManager::update() {
    // Skipped during a pause, or the easing would pull the time scale back towards its target.
    if (!IsPaused) TimeHandler();
    float dt = game_time().delta_time();
    if (GameOver) {
        // df is the phase in radians, so one pulse takes about 0.63 s. The doubler swings between
        // 1.05 and 1.35, the new-best badge between 0.975 and 1.275, and the share image 10
        // degrees either way.
        df += 10 * dt;
        float s = 1.2f + 0.15f * std::sin(df);
        if (doubler) doubler->transform().set_local_scale({s, s, s});
        float n = 1.2f + 0.15f * (std::sin(df) - 0.5f);
        if (newBest) newBest->transform().set_local_scale({n, n, n});
        // Once the run is over the back key is ignored, since its test is the else of this branch.
        if (shareImage) shareImage->transform().set_local_rotation(Quat::euler(0, 0, 10 * std::sin(df)));
    } else if (input().key_down(Key::kEscape)) {
        if (IsPaused) {
            UIManager::uiMan->Continue();
            if (folCam) folCam->Blur(false);
            FxManager::fxMan->PlayClick();
        } else {
            UIManager::uiMan->Pause();
            if (folCam) folCam->Blur(true);
        }
    }
    FlyHero();
}

void GameManager::TimeHandler() {
    Time& t = game_time();
    // The scale moves by a limited step each frame: with an easing of 1, going from 1 to 0.1 takes
    // 0.9 s of summed delta time.
    t.time_scale = step_towards(t.time_scale, theTimeScale, t.delta_time() * timeScaleEasing);
}

void GameManager::SlowMo(float timeScale, float duration) {
    theTimeScale = timeScale;
    // The physics step shrinks with the target scale, 0.02 to 0.002 at 0.1, so slow motion stays
    // smooth. It changes at once, while the time scale is eased.
    game_time().fixed_delta_time = 0.02f * timeScale;
    // The delay is scaled as well: the death's SlowMo(0.1, 3) asks for 0.3 s, which at a tenth of
    // normal speed lasts about 3 real seconds.
    scheduler().invoke(this, &GameManager::NormalTime, "NormalTime", timeScale * duration);
}

void GameManager::NormalTime() {
    // Sets only the target; TimeHandler brings the actual scale back up over the next frames.
    theTimeScale = 1;
    game_time().fixed_delta_time = 0.02f;
}

void GameManager::GameIsOver() {
    GameOver = true;
    Prefs& p = *Prefs::current();
    int run_seconds = int(game_time().time_since_level_load());
    // Adds to the stored total, so it must run once per run; Die calls it at the first death only.
    // Part seconds are dropped: 59.9 adds 59.
    p.set_int("TotalDriveTime", p.get_int("TotalDriveTime", 0) + run_seconds);
}

// [SECTION] Milestone heroes

void GameManager::SpawnHero(Vec3 pos) {
    // A request during a flight is dropped, not queued.
    if (HeroFlying || allHeroes.empty()) return;
    allHeroes[size_t(heroId)]->set_active(false);
    // Advances before showing, so with five heroes the order is 1, 2, 3, 4, 0.
    heroId = (heroId + 1) % int(allHeroes.size());
    hero->transform().set_position(pos);
    hero->set_active(true);
    allHeroes[size_t(heroId)]->set_active(true);
    HeroFlying = true;
    Trace& tr = trace();
    if (tr.enabled()) {
        JsonLine l = tr.begin("hero");
        l.integer("id", heroId);
        tr.emit(l);
    }
}

void GameManager::FlyHero() {
    if (!HeroFlying) return;
    float dt = game_time().delta_time();
    Transform& h = hero->transform();
    h.set_position(h.position() + Vec3{0, 0, heroSpeed * dt});
    // Hero 4 spins upright on its own model, so the shared root is first cleared of the roll the
    // previous hero left on it. The others roll the root itself.
    if (heroId == 4) {
        h.set_rotation(Quat{});
        Transform& model = allHeroes[4]->transform();
        model.set_rotation(Quat::angle_axis(15 * heroSpeed * dt, Vec3::up()) * model.rotation());
    } else {
        h.set_rotation(Quat::angle_axis(5 * heroSpeed * dt, Vec3::forward()) * h.rotation());
    }
    // The flight ends once the hero is more than 20 units ahead of the car. Only the model is
    // hidden, and heroId stays for the next turn.
    if (player && h.position().z - player->transform().position().z > 20) {
        HeroFlying = false;
        allHeroes[size_t(heroId)]->set_active(false);
    }
}

// [SECTION] Dump

void GameManager::dump(JsonWriter& w) {
    w.begin_object();
    w.key("IsPaused").value(IsPaused);
    w.key("GameOver").value(GameOver);
    w.key("timeScale").value(double(game_time().time_scale));
    w.key("camId").value(folCam ? folCam->camId : -1);
    w.key("heroId").value(heroId);
    w.end_object();
}

void GameManager::CarDump::dump(JsonWriter& w) {
    CarController* car = owner->player ? owner->player->get_component<CarController>() : nullptr;
    // Without a car the section is still written, as null.
    if (!car) {
        w.null();
        return;
    }
    Vec3 p = car->transform().position();
    w.begin_object();
    w.key("x").value(double(p.x));
    w.key("y").value(double(p.y));
    w.key("z").value(double(p.z));
    w.key("fwd").value(double(car->fwd_speed()));
    w.key("turn").value(double(car->turn_value()));
    w.key("IsAlive").value(car->IsAlive);
    w.key("dist").value(double(car->distance()));
    w.key("selectedCarId").value(PlayerMaker::pMaker ? PlayerMaker::pMaker->selectedCarId : -1);
    w.key("DontDie").value(car->DontDie);
    w.key("IsJumping").value(car->IsJumping);
    w.key("hasPower").value(car->hasPower);
    w.key("selectedPow").value(car->selectedPow);
    float left = 0;
    // Also fills left, so it must run before powerLeft is written.
    w.key("power").value(car->active_power(&left));
    w.key("powerLeft").value(double(left));
    w.key("coinMagnet").value(owner->coinMagnet);
    // These three keys are left out when the car has no CarBody.
    if (CarBody* body = car->game_object().get_component_in_children<CarBody>(true)) {
        w.key("crazePower").value(double(body->craze_power()));
        w.key("CanGoCrazy").value(body->can_go_crazy());
        w.key("npcsKilled").value(body->npcs_killed());
    }
    w.key("deathCause").value(car->death_cause());
    w.end_object();
}

}  // namespace qv
