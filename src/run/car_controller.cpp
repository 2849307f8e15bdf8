// CarController: input, throttle law, steering, posing, road limits, walls, reporting.
#include "run/car_controller.h"

#include <cmath>
#include <cstdio>

#include "cameras/follow_cam.h"
#include "hud/fx_manager.h"
#include "hud/ui_manager.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/particle_system.h"
#include "run/game_manager.h"
#include "run/touch_controls.h"

namespace qv {

void CarController::visit_refs(RefVisitor& v) {
    v(body);
    v(mesh);
    v(wheels);
    v(vlogArm);
    v(allWheels);
    v(vlogAngles);
    v(fan);
    v(skids);
    v(sands);
    v(nitrosPs);
    v(smokePs);
    v(lights);
    v(personalCam);
    v(bomb);
    missiles_.visit(v);
    bombs_.visit(v);
}

// [SECTION] First frame

// Contacts can come before the first frame (the physics step runs first): the tag to
// compare with must be known from creation, or the floor would count as a wall.
void CarController::awake() {
    wall_tag_ = world().tag_id("Wall");
    player_layer_ = world().layer_id("Player");
    only_side_layer_ = world().layer_id("OnlySideWall");
}

void CarController::start() {
    GameObject& root = game_object();
    rig = root.get_component<Rigidbody>();
    aud = root.get_component<AudioSource>();
    if (root.transform().child_count() > 0)
        bodyAnim = root.transform().child(0).game_object().get_component<Animator>();
    myAnim = root.get_component<Animator>();
    wheelRigs.clear();
    // Built in the order of allWheels, so an index means the same wheel in both lists.
    for (auto& w : allWheels) wheelRigs.emplace_back(w->get_component<Rigidbody>());
    // The resting height that BodyDance swings around; it has to be read before the first update
    // moves the mesh.
    if (mesh) meshStartPosY = mesh->transform().local_position().y;

    UIManager& ui = *UIManager::uiMan;
    leftBut = ui.left.get();
    rightBut = ui.right.get();
    runBut = ui.run.get();

    FxManager& fx = *FxManager::fxMan;
    for (size_t i = 0; i < 2 && i < skids.size(); ++i) skids[i]->set_start_color(fx.primarySkidColor);
    wallFire = fx.wallFire.get();
    // Hung beside the mesh so that it travels with the car; on_collision_enter then only has to
    // choose the side.
    if (wallFire && mesh) wallFire->transform().set_parent(mesh->transform().parent());

    if (Camera* main = Camera::main())
        if (Transform* p = main->transform().parent()) cam = p->game_object().get_component<FollowCam>();
    GameManager::gameMan->player = &root;

    ChangeVlogAngle();
    fill_missile_rack();
    // Only a vehicle with a bomb gets this timer; the first shot comes after 2 seconds, like the
    // following ones.
    if (bomb) scheduler().invoke_repeating(this, &CarController::ShootBomb, "ShootBomb", 2, 2);
    scheduler().invoke_repeating(this, &CarController::ChangeMaxPitch, "ChangeMaxPitch", 5, 5);
    if (aud) aud->play();
}

// [SECTION] Every frame

void CarController::update() {
    // A dead car keeps its last pose, but the calls below go on: the engine dies down and the
    // distance follows the sliding wreck.
    if (IsAlive) {
        CarRotation();
        BodyDance();
    }
    EngineSound();
    // Runs before Drive, so the distance shown is that of the position before this frame's move.
    CalculateDistance();
    Drive();
    // The steering as a share of its maximum, roughly -1 for full left to 1 for full right; a
    // turnSpeed of zero gives 0 instead of a division by zero.
    if (cam) cam->camRotation = turnSpeed != 0 ? turn / turnSpeed : 0;
    VlogArmHandler();
}

void CarController::Drive() {
    if (!CanRun || !IsAlive) return;
    const float dt = game_time().delta_time();
    // The order matters: Motor needs the `run` set here, and the steering below needs the fwd that
    // Motor works out.
    TakeInput();
    Motor();
    if (fwd > 1) {
        Input& in = input();
        if (IsEditor)
            Steer(in.key(Key::kA), in.key(Key::kD));
        else
            Steer((leftBut && leftBut->pressed) || in.key(Key::kLeft),
                  (rightBut && rightBut->pressed) || in.key(Key::kRight));
    } else {
        turn = 0;
    }
    // The sideways speed trails the steering, so the car keeps drifting across for a moment after
    // turn drops to 0.
    lateTurn = blend(lateTurn, turn, 5 * dt);
    // The root stays unrotated while alive, so its own axes are the world's.
    Transform& t = transform();
    // The factor 0.2 turns fwd into world units: a fwd of 50 covers 10 units a second, which
    // CalculateDistance counts as 2.
    t.set_position(t.position() + t.rotation() * (Vec3{lateTurn, 0, fwd} * (dt * 0.2f)));
}

void CarController::TakeInput() {
    Input& in = input();
    bool held = (IsEditor ? in.key(Key::kW) : (runBut && runBut->pressed)) || in.key(Key::kUp);
    // Compared with last frame's `run`, so the sound plays once per press; `run` must be updated
    // only afterwards.
    if (held && !run) PlayRevSound();
    run = held;
}

void CarController::Motor() {
    const float dt = game_time().delta_time();
    if (run) {
        if (canXlr8) {
            // Along a wall the goal is half the speed. A faster car is not cut down at once but
            // loses pace at the rate below.
            float target = CollidingWithWall ? speed * 0.5f : speed;
            // The step shrinks as fwd nears speed: at half speed it is half the acceleration, at
            // 90 percent a tenth. `speed` must not be zero.
            fwd = step_towards(fwd, target, dt * acceleration * (speed - fwd) / speed);
        }
        // Tilts the nose up and also marks that the throttle was held; the release branch looks
        // for exactly this value.
        rX = -maxXR;
        show_lights(false);
    } else {
        fwd = step_towards(fwd, 0, dt * deceleration);
        // Emitting means playing with its emission switched on.
        if (!skids.empty() && !(skids[0]->is_emitting() && skids[0]->emission_enabled())) EnableSkids();
        if (rX == -maxXR) {
            // The first frame after release: the nose dips in proportion to speed.
            rX = 2 * maxXR * fwd / speed;
            scheduler().invoke(this, &CarController::RX0, "RX0", 0.5f);
        }
        // Lit only while the throttle is released and the car still rolls faster than 5.
        show_lights(fwd > 5);
        IsDrifting = fwd > 2;
    }
    KeepCarInTheRoad();
}

void CarController::RX0() { rX = 0; }

void CarController::show_lights(bool on) {
    // Touches only lights whose state differs, as Motor calls this every frame.
    for (auto& l : lights)
        if (l->active_self() != on) l->set_active(on);
}

void CarController::Steer(bool left, bool right) {
    const float dt = game_time().delta_time();
    float yaw_target = 0;
    // Left is tested first and wins when both are held.
    if (left) {
        turn = blend(turn, -turnSpeed, dt * steerSpeed);
        rZ = blend(rZ, -maxZR, dt * ZRSpeed);
        yaw_target = -maxTurnAngle;
    } else if (right) {
        turn = blend(turn, turnSpeed, dt * steerSpeed);
        rZ = blend(rZ, maxZR, dt * ZRSpeed);
        yaw_target = maxTurnAngle;
    } else {
        turn = blend(turn, 0, 10 * dt);
        // The lean target drops to zero at once; the visible body still rights itself gradually
        // through the blend in CarRotation.
        rZ = 0;
    }
    rY = blend(rY, yaw_target, dt * TurnAcc);
    // Off the throttle, turn loses another 6 percent each frame on top of the blend, so a coasting
    // car steers more weakly.
    if (!run) turn *= 0.94f;
}

// Called from Motor, before Drive moves the car, so it corrects the position the previous frame
// left behind.
void CarController::KeepCarInTheRoad() {
    Transform& t = transform();
    Vec3 p = t.position();
    if (p.x > roadRange) {
        p.x = roadRange;
        t.set_position(p);
    } else if (p.x < -roadRange) {
        p.x = -roadRange;
        t.set_position(p);
    }
}

// [SECTION] Posing

void CarController::CarRotation() {
    const float dt = game_time().delta_time();
    // 320 degrees is the same as -40, a raised nose: a bike rides on its back wheel above half
    // speed. This replaces whatever Motor put into rX.
    if (IsBike) rX = fwd > speed * 0.5f ? 320.0f : 0.0f;
    Quat target = Quat::euler(rX, rY, rZ);
    if (IsJumping) target.z = 0;
    Transform& b = body->transform();
    b.set_rotation(rotation_blend(b.rotation(), target, 5 * dt));
    // Overrides the blend just made. Against a wall the body lines up with its parent at once, so
    // the yaw read below is near zero and a car on the throttle leaves no skid marks.
    if (CollidingWithWall) b.set_local_rotation(Quat{});
    float a = signed_yaw(b.euler_angles().y);
    // Off the throttle, Motor decides later in the same frame whether the car drifts; on it, a yaw
    // beyond 30 degrees to either side does.
    if (!run)
        IsDrifting = false;
    else if (std::fabs(a) > 30)
        EnableSkids();
    else
        DisableSkids();
    WheelRot();
}

void CarController::EnableSkids() {
    if (IsJumping) return;
    for (auto& s : skids) {
        Transform& t = s->transform();
        Vec3 p = t.position();
        // The world height goes first and the local position is read back afterwards, so setting
        // the local z keeps the marks just above the road. A single skid keeps its own z.
        t.set_position({p.x, 0.17f, p.z});
        if (skids.size() >= 2) {
            Vec3 l = t.local_position();
            t.set_local_position({l.x, l.y, skidZPos});
        }
        s->set_emission_enabled(true);
    }
    // IsDrifting makes this the start of a drift only, so the skid sound gets one random pitch per
    // drift rather than one per frame.
    if (run && !IsDrifting) {
        IsDrifting = true;
        if (FxManager::fxMan && FxManager::fxMan->skidPlayer)
            FxManager::fxMan->skidPlayer->set_pitch(rng().range(0.8f, 1.2f));
    }
}

void CarController::DisableSkids() {
    for (size_t i = 0; i < 2 && i < skids.size(); ++i) skids[i]->set_emission_enabled(false);
    IsDrifting = false;
}

void CarController::BodyDance() {
    float s = std::sin(f);
    f += hoverSpeed * game_time().delta_time();
    // Swings hoverDist above and below the resting height; the local x and z are forced to 0.
    if (mesh) mesh->transform().set_local_position({0, s * hoverDist + meshStartPosY, 0});
}

void CarController::WheelRot() {
    const float dt = game_time().delta_time();
    if (!IsBike && wheels)
        wheels->transform().set_local_rotation(
            rotation_blend(wheels->transform().local_rotation(), Quat::euler(-rX, 0, 0), 3 * dt));
    // The angle the wheels chase, growing by 30 degrees per unit of fwd a second: 1500 at a fwd of
    // 50.
    wheelAngle += dt * fwd * 30;
    for (auto& w : allWheels) {
        wAng = blend(wAng, wheelAngle, 3 * dt);
        w->transform().set_local_rotation(Quat::euler(wAng, 0, 0));
    }
    if (fan) {
        // Without wheels wAng never advances, so the fan turns by its own steady rate instead.
        if (!allWheels.empty())
            fan->transform().set_local_rotation(Quat::euler(0, 0, 2 * wAng));
        else
            fan->transform().rotate(transform().up() * (300 * dt));
    }
}

// [SECTION] Sound

void CarController::EngineSound() {
    if (bomb || !aud) return;
    // Runs from the minimum at standstill to minimum plus maximum at full speed, and sinks to 0
    // once the car is dead.
    float target = IsAlive ? min_engine_pitch + max_engine_pitch * fwd / speed : 0;
    aud->set_pitch(blend(aud->pitch(), target, 2 * game_time().delta_time()));
}

void CarController::ChangeMaxPitch() {
    // The new value lies between 1.8 and 2.2, so the timer goes on varying it; a car set up with 3
    // or more keeps its own.
    if (max_engine_pitch < 3) max_engine_pitch = 2 + rng().range(-0.2f, 0.2f);
}

void CarController::PlayRevSound() {
    // Only a standing or slow car revs; pressing the throttle again at a fwd of 10 or more stays
    // silent.
    if (revs.empty() || fwd >= 10) return;
    FxManager::fxMan->GlobalAudioPlayer(revs[size_t(rng().range(0, int(revs.size())))]);
}

// [SECTION] Walls

bool CarController::is_wall(const Collision& c) const {
    return c.game_object().tag() == wall_tag_;
}

void CarController::on_collision_enter(const Collision& c) {
    if (!is_wall(c)) return;
    Vec3 root = transform().position();
    float wall_x = c.transform().position().x;
    if (wallFire) {
        // The wall's x against the car's tells the side; the sparks go to a fixed 3.1 on that
        // side, at the car's height and depth.
        wallFire->transform().set_position({wall_x > root.x ? 3.1f : -3.1f, root.y, root.z});
        wallFire->set_emission_enabled(true);
    }
    CollidingWithWall = true;
}

void CarController::on_collision_stay(const Collision& c) {
    // When the car passes from one wall piece to the next, leaving the first clears the flag
    // though the second still touches; this sets it again.
    if (is_wall(c)) CollidingWithWall = true;
}

void CarController::on_collision_exit(const Collision& c) {
    if (!is_wall(c)) return;
    if (wallFire) wallFire->set_emission_enabled(false);
    CollidingWithWall = false;
}

// [SECTION] Reporting

void CarController::CalculateDistance() {
    Vec3 p = transform().position();
    // Zero lies at z = 7.5 and five world units make one: z = 57.5 gives 10.
    dist = (p.z - 7.5f) / 5.0f;
    // Whole numbers, halves away from zero.
    std::snprintf(dist_text_, sizeof dist_text_, "%ld", std::lround(dist));
    UIManager::uiMan->UpdateDist(dist_text_);
    if (dist > float(heroDist)) {
        // Raised before the next frame's test, so each further hundred brings one hero, placed 10
        // units behind the car and 2.5 above it.
        heroDist += 100;
        GameManager::gameMan->SpawnHero(p + Vec3{0, 2.5f, -10});
    }
    UIManager::uiMan->UpdateSpeedText(fwd);
}

// [SECTION] Vlog arm

void CarController::VlogArmHandler() {
    if (!vlogArm) return;
    float dt = game_time().delta_time();
    Transform& t = vlogArm->transform();
    // On the throttle the arm swings at a third of the rate it has when coasting.
    t.set_local_rotation(rotation_blend(t.local_rotation(), vlogAngle, run ? dt : 3 * dt));
}

void CarController::ChangeVlogAngle() {
    if (!vlogArm || vlogAngles.empty()) return;
    vlogAngle = vlogAngles[size_t(rng().range(0, int(vlogAngles.size())))]->transform().local_rotation();
    // Each call schedules the next, so without an arm or angles the chain never starts. `run` is
    // read at this moment: a new angle every tenth of a second on the throttle, otherwise after 1
    // to 2 seconds.
    scheduler().invoke(this, &CarController::ChangeVlogAngle, "ChangeVlogAngle",
                       run ? 0.1f : rng().range(1.0f, 2.0f));
}

}  // namespace qv
