// The player's car. While alive it moves its own root along the road every frame and
// only poses its visible parts; the physics engine takes the root over at death.
#pragma once

#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/engine.h"
#include "run/missile.h"

namespace qv {

class Animator;
class AudioSource;
class Camera;
class FollowCam;
class ParticleSystem;
class Rigidbody;
class TouchControls;

class CarController : public Behaviour {
public:
    // [SECTION] Scene data and state, in the order the car's designers set them.
    bool CollidingWithWall = false;
    bool canXlr8 = true;
    bool IsAlive = true;
    bool IsDrifting = false;
    bool run = false;
    bool CanRun = true;
    bool DontDie = false;
    bool IsJumping = false;
    bool IsBike = false;
    float speed = 10;
    float steerSpeed = 1;
    float acceleration = 0.5f;
    float deceleration = 5;
    float turnSpeed = 5;
    float TurnAcc = 3;
    float maxTurnAngle = 15;
    float maxXR = 0;
    float maxZR = 0;
    float ZRSpeed = 20;
    float roadRange = 0;
    Ref<GameObject> body;
    Ref<GameObject> mesh;
    Ref<GameObject> wheels;
    Ref<GameObject> vlogArm;
    std::vector<Ref<GameObject>> allWheels;
    std::vector<Ref<GameObject>> vlogAngles;
    Ref<GameObject> fan;
    std::vector<Ref<ParticleSystem>> skids;
    std::vector<Ref<ParticleSystem>> sands;
    Ref<ParticleSystem> nitrosPs;
    Ref<ParticleSystem> smokePs;
    std::vector<Ref<GameObject>> lights;
    std::vector<const AudioClip*> revs;
    Ref<Camera> personalCam;
    Ref<GameObject> bomb;
    bool IsEditor = true;
    float min_engine_pitch = 0.5f;
    float max_engine_pitch = 2;
    float skidZPos = -0.67f;
    float hoverSpeed = 0.3f;
    float hoverDist = 0.1f;
    int selectedPow = 0;
    bool hasPower = false;
    // Not scene data: demos and tests of the road switch deaths off (Die returns at once).
    bool immortal = false;

    // [SECTION] Read by others.
    float fwd_speed() const { return fwd; }
    // The root's speed along z. While alive the car moves itself and its body reports no
    // motion, so this is the speed it drives at; after the death, the wreck's.
    float root_velocity_z() const;
    // What ended the run ("TrafficCar", "Train", "Hole"), empty while alive.
    const char* death_cause() const { return deathCause; }
    // The displayed distance at the moment of the death (the wreck moves on).
    float death_distance() const { return deathDist; }
    float turn_value() const { return turn; }
    float distance() const { return dist; }
    float pitch_target() const { return rX; }
    float late_turn() const { return lateTurn; }

    // [SECTION] Lifecycle.
    void awake() override;
    void start() override;
    void update() override;
    void on_collision_enter(const Collision& c) override;
    void on_collision_stay(const Collision& c) override;
    void on_collision_exit(const Collision& c) override;
    void visit_refs(RefVisitor& v) override;

    // [SECTION] Crashes and craze mode. Die does nothing while jumping or invincible;
    // the end of the run happens at the first death only, a wreck hit again just burns.
    void Die(Vec3 pos, bool explode, bool tireFree, const char* cause = "");
    void SetWheelsFree();
    void SetToFire();
    void GoCrazy();
    void UnCrazy();
    void UnCrazyNow();
    void ActivateSand(Color sand, Color skid);
    void DeactivateSand();

    // [SECTION] Powers. The HUD's button calls UsePowerUp; jump pads call Jump.
    void UsePowerUp();
    void Jump();
    void EndJump();
    void Boost();
    void EndBoost();
    void ShootMissiles();
    void Fly();
    void EndFly();
    void ActivateCoinMagnet();
    void DeactivateCoinMagnet();
    void ShootBomb();
    // The running power used last (1 to 5) with its seconds left, or 0 (dump, tests).
    int active_power(float* seconds_left = nullptr) const;
    const MissileRack& missile_rack() const { return missiles_; }
    const MissileRack& bomb_rack() const { return bombs_; }

    // [SECTION] Operations (scheduled by name or called by other parts of the run).
    void RX0();
    void ChangeMaxPitch();
    void ChangeVlogAngle();
    void EnableSkids();
    void DisableSkids();

private:
    void Drive();
    void Motor();
    void TakeInput();
    void Steer(bool left, bool right);
    void KeepCarInTheRoad();
    void CarRotation();
    void BodyDance();
    void WheelRot();
    void EngineSound();
    void PlayRevSound();
    void CalculateDistance();
    void VlogArmHandler();
    void show_lights(bool on);
    bool is_wall(const Collision& c) const;
    void fill_missile_rack();
    void power_started(int id, float seconds);
    void power_ended(int id);

    std::vector<Ref<Rigidbody>> wheelRigs;
    Ref<Rigidbody> rig;
    Ref<AudioSource> aud;
    Ref<TouchControls> leftBut, rightBut, runBut;
    Ref<Animator> bodyAnim, myAnim;
    Ref<ParticleSystem> wallFire;
    Ref<FollowCam> cam;
    Quat vlogAngle{};
    float fwd = 0;
    float turn = 0;
    float rX = 0, rY = 0, rZ = 0;
    float meshStartPosY = 0;
    float dist = 0;
    int heroDist = 100;
    float lateTurn = 0;
    float wheelAngle = 0, wAng = 0;
    float f = 0;
    bool was_held_ = false;
    const char* deathCause = "";
    float deathDist = 0;
    TagId wall_tag_ = kUntagged;
    int player_layer_ = 0, only_side_layer_ = 0;
    char dist_text_[32] = {};
    MissileRack missiles_, bombs_;
    double power_end_[6] = {};  // game time each running power ends; 0 when not running
    int last_power_ = 0;
};

}  // namespace qv
