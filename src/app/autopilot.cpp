// Autopilot. What it watches comes from the pools (traffic cars, road blocks, the lands in
// play with their holes, pads, saws, mortar bombs and trains), never from a search per frame.
// Each is foreseen as a box on the ground over a few seconds; the car's own handling is
// stepped with the same rules the car drives by, once per plan. A train is foreseen where it
// runs now and, since its restart is not known, as a phantom over the rail for the whole
// window in which it could come again: the bot waits for a train as a player would.
#include "app/autopilot.h"

#include <algorithm>
#include <cmath>

#include "hazards/bomb.h"
#include "hazards/train_control.h"
#include "hud/ui_manager.h"
#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "run/car_body.h"
#include "run/car_controller.h"
#include "run/game_manager.h"
#include "run/player_maker.h"
#include "world/my_pool_new.h"
#include "world/traffic_car.h"

namespace qv {

namespace {
constexpr float kLanes[] = {-2.4f, -2.0f, -1.6f, -1.2f, -0.8f, -0.4f, 0.0f, 0.4f, 0.8f, 1.2f, 1.6f, 2.0f, 2.4f};
constexpr float kCoasts[] = {0.0f, 0.3f, 0.6f, 1.0f, 1.6f, 2.4f, 99.0f};  // seconds let go, then held
constexpr float kSwitches[] = {0.4f, 0.9f, 1.5f};  // seconds to the second lane of a plan
constexpr float kLongestWait = 8;                  // seconds nearly standing before it drives on
constexpr float kLookBehind = 4, kLookAhead = 45;
constexpr float kRoadHalf = 3.2f;
constexpr int kMaxAhead = 64;  // the plans keep one contact bit each
constexpr float kJumpTime = 1.17f;  // the car's jump, seconds
constexpr float kSteerLead = 0.3f;  // seconds of sideways drift after letting go of a side

// Train timing (the train's own rules): a restart every 5 to 8 s puts it 60 units to the
// left at 30 units a second; it is over the road from 1.75 s to 3.1 s after the restart.
constexpr float kTrainFirstRestart = 5, kTrainLastRestart = 8;
constexpr float kTrainArrives = 1.75f, kTrainLeaves = 3.1f;

// The world box of a collider's box: its centre and half sizes on the ground plane.
void ground_box(const Transform& t, Vec3 center, Vec3 half, float& cx, float& cz, float& hx, float& hz) {
    Quat r = t.rotation();
    Vec3 c = t.position() + r * center;
    Vec3 ax = r * Vec3{half.x, 0, 0}, ay = r * Vec3{0, half.y, 0}, az = r * Vec3{0, 0, half.z};
    cx = c.x;
    cz = c.z;
    hx = std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x);
    hz = std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z);
}

void steer_for(float x, float late, float lane, bool& left, bool& right) {
    float d = lane - (x + late * 0.2f * kSteerLead);
    right = d > 0.1f;
    left = d < -0.1f;
}

bool box_of(GameObject& o, Vec3& center, Vec3& half) {
    auto* b = o.get_component<BoxCollider>();
    if (!b) return false;
    center = b->center();
    half = b->size() * 0.5f;
    return true;
}
}  // namespace

// [SECTION] What is watched

void Autopilot::index_land(GameObject& land) {
    // Depth first over the land's objects; lands are a few dozen objects each.
    Transform* stack[64];
    int n = 0;
    stack[n++] = &land.transform();
    while (n > 0) {
        Transform* t = stack[--n];
        GameObject& o = t->game_object();
        for (int i = 0; i < t->child_count() && n < 64; ++i) stack[n++] = &t->child(i);
        Watch w;
        w.obj = &o;
        if (auto* tc = o.get_component<TrainControl>()) {
            w.kind = Kind::kRail;
            w.train = tc;
            watch_.push_back(w);
            continue;
        }
        if (!box_of(o, w.center, w.half) && !o.get_component<Bomb>()) continue;
        Transform* parent = t->parent();
        if (o.compare_tag("Jump")) {
            w.kind = Kind::kPad;
        } else if (o.compare_tag("Train")) {
            w.kind = Kind::kWagon;
            w.train = parent ? parent->game_object().get_component<TrainControl>() : nullptr;
        } else if (o.compare_tag("Hole")) {
            if (o.get_component<Bomb>()) {
                w.kind = Kind::kBomb;
                w.body = o.get_component<Rigidbody>();
                w.half = {0.3f, 0.3f, 0.3f};
            } else if (Blade* b = parent ? parent->game_object().get_component<Blade>() : nullptr) {
                w.kind = Kind::kSaw;
                w.blade = b;
                w.half = {0.6f, 0.6f, w.half.z};  // it spins in the screen plane
            } else {
                w.kind = Kind::kStill;
            }
        } else {
            continue;
        }
        watch_.push_back(w);
    }
}

void Autopilot::index_world() {
    watch_.clear();
    indexed_lands_ = 0;
    MyPoolNew* pool = MyPoolNew::poolNew;
    if (!pool) return;
    for (const Ref<GameObject>& c : pool->cars) {
        GameObject* o = c.get();
        Watch w;
        if (!o || !box_of(*o, w.center, w.half)) continue;
        w.kind = Kind::kCar;
        w.obj = o;
        w.car = o->get_component<TrafficCar>();
        watch_.push_back(w);
    }
    for (const Ref<GameObject>& r : pool->obstacles) {
        GameObject* o = r.get();
        Watch w;
        if (!o || !box_of(*o, w.center, w.half)) continue;
        w.obj = o;
        watch_.push_back(w);
    }
    for (auto list : {pool->pooled_lands_big(), pool->pooled_lands_mid(), pool->pooled_lands_small()}) {
        for (const Ref<GameObject>& l : list)
            if (GameObject* o = l.get()) index_land(*o);
        indexed_lands_ += list.size();
    }
    ahead_.resize(watch_.size());
}

void Autopilot::foresee(const CarController& car) {
    n_ahead_ = 0;
    const float cz = car.transform().position().z;
    const float frame = game_time().delta_time();
    Vec3 g{0, -9.81f, 0};
    if (PhysicsWorld* pw = PhysicsWorld::find()) g = pw->gravity();
    for (const Watch& w : watch_) {
        if (n_ahead_ >= kMaxAhead) break;
        GameObject* o = w.obj.get();
        if (!o || !o->active_in_hierarchy()) continue;
        Foreseen& f = ahead_[size_t(n_ahead_)];
        f.pad = w.kind == Kind::kPad;
        float x, z, hx, hz;
        ground_box(o->transform(), w.center, w.half, x, z, hx, hz);
        if (z + hz < cz - kLookBehind || z - hz > cz + kLookAhead) continue;
        // Room kept around each kind: the less sure its course, the more.
        float mx = 0.12f, mz = 0.3f;
        Vec3 vel{};
        switch (w.kind) {
            case Kind::kStill:
            case Kind::kPad: mx = f.pad ? -0.15f : 0.12f; break;
            case Kind::kCar: {
                TrafficCar* tc = w.car.get();
                if (!tc || !tc->IsAlive) continue;  // a wreck is harmless
                vel = o->transform().forward() * (tc->current_speed() * 0.2f);
                mx = 0.5f;
                break;
            }
            case Kind::kWagon: {
                TrainControl* tc = w.train.get();
                // A wagon a missile knocked off has left the train (and may have no parent).
                const Transform* up = o->transform().parent();
                if (tc && up == &tc->transform())
                    vel = tc->transform().forward() * tc->speed;
                mx = 1.0f;
                break;
            }
            case Kind::kSaw: mx = 0.25f; mz = 0.25f; break;
            case Kind::kBomb: mx = mz = 0.2f; break;
            case Kind::kRail: {
                TrainControl* tc = w.train.get();
                if (!tc || tc->speed <= 0) continue;
                float e = length(tc->transform().local_position() - tc->iniPos) / tc->speed;
                float from = std::max(0.0f, kTrainFirstRestart - e) + kTrainArrives;
                float to = std::max(0.0f, kTrainLastRestart - e) + kTrainLeaves;
                float rz = tc->transform().position().z;
                for (int k = 0; k < kSteps; ++k) {
                    float t = kStep * float(k + 1);
                    bool on = t >= from && t <= to;
                    f.x0[k] = on ? -kRoadHalf : 1;
                    f.x1[k] = on ? kRoadHalf : 0;
                    f.z0[k] = rz - 1.05f - mz;
                    f.z1[k] = rz + 1.05f + mz;
                }
                ++n_ahead_;
                continue;
            }
        }
        if (w.kind == Kind::kSaw) {
            Blade* b = w.blade.get();
            float base = b ? b->transform().position().x : 0;
            float phase = b ? b->phase() : 0, rate = b ? b->speed : 0;
            for (int k = 0; k < kSteps; ++k) {
                float t = kStep * float(k + 1);
                float bx = base + 1.8f * std::sin(phase + rate * (t - frame));
                f.x0[k] = bx - hx - mx;
                f.x1[k] = bx + hx + mx;
                f.z0[k] = z - hz - mz;
                f.z1[k] = z + hz + mz;
            }
        } else if (w.kind == Kind::kBomb) {
            Vec3 p = o->transform().position();
            Vec3 v = w.body ? w.body->velocity() : Vec3{};
            bool landed = false;
            for (int k = 0; k < kSteps; ++k) {
                float t = kStep * float(k + 1);
                Vec3 q = p + v * t + g * (0.5f * t * t);
                landed = landed || q.y < 0;
                bool low = !landed && q.y < 1.3f;
                f.x0[k] = low ? q.x - hx - mx : 1;
                f.x1[k] = low ? q.x + hx + mx : 0;
                f.z0[k] = q.z - hz - mz;
                f.z1[k] = q.z + hz + mz;
            }
        } else {
            for (int k = 0; k < kSteps; ++k) {
                float t = kStep * float(k + 1);
                f.x0[k] = x + vel.x * t - hx - mx;
                f.x1[k] = x + vel.x * t + hx + mx;
                f.z0[k] = z + vel.z * t - hz - mz;
                f.z1[k] = z + vel.z * t + hz + mz;
            }
        }
        ++n_ahead_;
    }
}

// [SECTION] Choosing

float Autopilot::simulate(const CarController& car, const Plan& plan, uint64_t inside, float jump,
                          float& progress) const {
    const Vec3 start = car.transform().position();
    const float dt = kStep;
    const float turn_keep = std::pow(0.94f, dt * 60);  // per frame at 60 a second when let go
    float x = start.x, z = start.z, f = car.fwd_speed(), turn = car.turn_value(), late = car.late_turn();
    float lived = -1;
    for (int k = 0; k < kSteps && lived < 0; ++k) {
        float t = dt * float(k + 1);
        bool hold = t > plan.coast;
        float lane = t > plan.switch_in ? plan.then : plan.lane;
        bool wall = std::fabs(x) > car.roadRange - 0.05f;
        if (hold) {
            // No speed is gained in the air.
            if (jump <= 0) {
                float top = wall ? car.speed * 0.5f : car.speed;
                f = step_towards(f, top, dt * car.acceleration * (car.speed - f) / car.speed);
            }
        } else {
            f = step_towards(f, 0, dt * car.deceleration);
        }
        if (f > 1) {
            bool l, r;
            steer_for(x, late, lane, l, r);
            if (l) turn = blend(turn, -car.turnSpeed, dt * car.steerSpeed);
            else if (r) turn = blend(turn, car.turnSpeed, dt * car.steerSpeed);
            else turn = blend(turn, 0, 10 * dt);
            if (!hold) turn *= turn_keep;
        } else {
            turn = 0;
        }
        late = blend(late, turn, 5 * dt);
        x = std::clamp(x + late * dt * 0.2f, -car.roadRange, car.roadRange);
        z += f * dt * 0.2f;
        if (jump > 0) jump -= dt;
        float bx0 = x - car_half_.x, bx1 = x + car_half_.x;
        float bz0 = z + car_center_z_ - car_half_.z, bz1 = z + car_center_z_ + car_half_.z;
        // Contacts count as the trigger's do, at entering: what the car flew into during a
        // jump does not kill it when the jump ends inside it.
        for (int i = 0; i < n_ahead_; ++i) {
            const Foreseen& h = ahead_[size_t(i)];
            const uint64_t bit = uint64_t(1) << i;
            if (h.x0[k] > bx1 || h.x1[k] < bx0 || h.z0[k] > bz1 || h.z1[k] < bz0) {
                inside &= ~bit;
                continue;
            }
            if (inside & bit) continue;
            inside |= bit;
            if (h.pad) {
                if (jump <= 0) jump = kJumpTime;
            } else if (jump <= 0) {
                lived = t;
                break;
            }
        }
    }
    progress = z - start.z;
    return lived;
}

Autopilot::Plan Autopilot::choose(const CarController& car) {
    const Vec3 start = car.transform().position();
    const double now = game_time().time;
    const float jumping = jump_since_ >= 0 ? std::max(0.0f, kJumpTime - float(now - jump_since_)) : 0.0f;
    // What the car already touches, it entered before now.
    uint64_t inside = 0;
    const float bz = start.z + car_center_z_;
    for (int i = 0; i < n_ahead_; ++i) {
        const Foreseen& h = ahead_[size_t(i)];
        if (!(h.x0[0] > start.x + car_half_.x || h.x1[0] < start.x - car_half_.x || h.z0[0] > bz + car_half_.z ||
              h.z1[0] < bz - car_half_.z))
            inside |= uint64_t(1) << i;
    }
    // Standing still for long is a dead end, not a wait: drive on, come what may.
    const bool may_wait = now - moving_at_ < kLongestWait;
    Plan best = plan_;
    float best_score = -1e9f;
    bool best_alive = false;
    auto consider = [&](const Plan& p) {
        float progress;
        float lived = simulate(car, p, inside, jumping, progress);
        // Living through the look-ahead beats everything; then the way made, a little
        // room from the walls, and the lane already chosen, so it does not weave.
        float score = lived < 0 ? 1000 + progress : lived * 100 + progress * 0.1f;
        score -= 0.4f * std::fabs(p.lane - plan_.lane) + 0.1f * std::fabs(p.then);
        if (score > best_score) {
            best_score = score;
            best = p;
            best_alive = lived < 0;
        }
    };
    // The plan being followed, where it has got to.
    if (plan_.switch_in < 90) {
        Plan on = plan_;
        on.coast = 0;
        consider(on);
    }
    for (float lane : kLanes) {
        if (std::fabs(lane) > car.roadRange + 0.01f) continue;
        for (float coast : kCoasts)
            if (coast <= 0 || may_wait) consider({lane, lane, 99, coast});
    }
    // Nothing straight gets through with the throttle held: try a change of lane on the way.
    if (!(best_alive && best.coast <= 0)) {
        for (float lane : kLanes)
            for (float then : kLanes) {
                if (then == lane || std::fabs(lane) > car.roadRange + 0.01f || std::fabs(then) > car.roadRange + 0.01f)
                    continue;
                for (float at : kSwitches) consider({lane, then, at, 0});
            }
    }
    return best;
}

// [SECTION] Runs

void Autopilot::take_scene() {
    World& w = world();
    scene_ = w.current_scene();
    search_wait_ = 30;
    GameObject* p = w.find_with_tag("Player");
    car_ = p ? p->get_component<CarController>() : nullptr;
    if (car_) {
        reported_ = false;
        plan_ = {};
        moving_at_ = game_time().time;
        jump_since_ = -1;
        cpu_start_ = std::clock();
        frame_start_ = game_time().frame_count;
        // The body collider: its size and where it sits along the car.
        if (CarBody* b = p->get_component_in_children<CarBody>()) {
            Vec3 c, h;
            if (box_of(b->game_object(), c, h)) {
                float cx, cz, hx, hz;
                ground_box(b->transform(), c, h, cx, cz, hx, hz);
                car_half_ = {hx, h.y, hz};
                car_center_z_ = cz - p->transform().position().z;
            }
        }
        index_world();
    }
}

void Autopilot::end_run(const char* cause) {
    CarController* car = car_.get();
    reported_ = true;
    ended_at_ = game_time().unscaled_time;
    ++runs_done_;
    if (!cfg_.report || !car) return;
    int64_t frames = std::max<int64_t>(1, game_time().frame_count - frame_start_);
    double cpu_ms = 1000.0 * double(std::clock() - cpu_start_) / CLOCKS_PER_SEC;
    float d = car->IsAlive ? car->distance() : car->death_distance();
    int coins = UIManager::uiMan ? (car->IsAlive ? 0 : UIManager::uiMan->roundCoins) : 0;
    std::fprintf(cfg_.report,
                 "{\"run\":%d,\"distance\":%d,\"coins\":%d,\"cause\":\"%s\",\"seconds\":%.2f,\"frames\":%lld,"
                 "\"cpu_ms_per_frame\":%.4f}\n",
                 runs_done_, int(d), coins, cause, double(game_time().time_since_level_load()),
                 (long long)frames, cpu_ms / double(frames));
    std::fflush(cfg_.report);
}

// A power is fired as the player would, through the HUD's button, once it has popped up.
void Autopilot::use_power(const CarController& car) {
    UIManager* hud = UIManager::uiMan;
    if (!hud || !hud->powerReady || !car.hasPower || car.IsJumping) return;
    hud->UsePower();
}

void Autopilot::poll(Input& in) {
    World& w = world();
    // The car is looked up once a scene, not every frame.
    if (w.current_scene() != scene_ || (!car_ && --search_wait_ <= 0)) take_scene();
    const Time& time = game_time();
    // A menu that waits for its play button: the bot presses on into a run.
    if (w.current_scene() == 1 && time.time_since_level_load() > 2 && PlayerMaker::pMaker &&
        !PlayerMaker::pMaker->is_loading())
        PlayerMaker::pMaker->LoadScene(2);

    bool up = false, left = false, right = false;
    CarController* car = car_.get();
    if (car && !reported_) {
        if (!car->IsAlive)
            end_run(car->death_cause());
        else if (time.time_since_level_load() > cfg_.longest_run)
            end_run("time");
    }
    if (car && reported_ && time.unscaled_time - ended_at_ > cfg_.restart_after && !PlayerMaker::pMaker->is_loading()) {
        if (cfg_.runs > 0 && runs_done_ >= cfg_.runs)
            Engine::current().quit();
        else if (UIManager::uiMan)
            UIManager::uiMan->Restart();
        ended_at_ = time.unscaled_time;  // once: the loader ignores a second press anyway
    }
    bool lapse = false;
    if (car && car->IsAlive && !reported_ && cfg_.lapses_per_minute > 0) {
        if (time.time < lapse_until_) {
            lapse = true;
        } else if (rng_.value() < cfg_.lapses_per_minute / 60 * time.delta_time()) {
            lapse_until_ = time.time + rng_.range(0.3f, 1.0f);
            lapse = true;
        }
    }
    if (lapse) return;  // hands stay as they were
    if (car && car->IsAlive && !reported_ && !(GameManager::gameMan && GameManager::gameMan->IsPaused)) {
        if (MyPoolNew* pool = MyPoolNew::poolNew) {
            size_t lands = pool->pooled_lands_big().size() + pool->pooled_lands_mid().size() +
                           pool->pooled_lands_small().size();
            if (lands != indexed_lands_) index_world();  // a pool grew
        }
        if (!car->IsJumping)
            jump_since_ = -1;
        else if (jump_since_ < 0)
            jump_since_ = time.time;
        foresee(*car);
        if (car->fwd_speed() > 2) moving_at_ = time.time;
        Plan plan = choose(*car);
        // Kept as a plan in time: the change of lane comes when it was meant to.
        plan_ = plan;
        use_power(*car);
        plan_.switch_in = plan.switch_in - time.delta_time();
        up = plan.coast <= 0;
        float lane = plan.switch_in <= 0 ? plan.then : plan.lane;
        if (plan_.switch_in <= 0) plan_ = {plan.then, plan.then, 99, 0};
        if (car->fwd_speed() > 1) steer_for(car->transform().position().x, car->late_turn(), lane, left, right);
    }
    if (up != up_) in.post_key(Key::kUp, up);
    if (left != left_) in.post_key(Key::kLeft, left);
    if (right != right_) in.post_key(Key::kRight, right);
    up_ = up;
    left_ = left;
    right_ = right;
}

}  // namespace qv
