// Autopilot: ray casts down a handful of lanes for what stands still (holes, road blocks),
// the traffic pool's cars for what moves, and a short look-ahead of both the throttle held
// and let go. It plays like a careful beginner, not a perfect driver: runs end in crashes.
#include "app/autopilot.h"

#include <algorithm>
#include <cmath>

#include "hud/ui_manager.h"
#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "run/car_controller.h"
#include "run/game_manager.h"
#include "run/player_maker.h"
#include "world/my_pool_new.h"
#include "world/traffic_car.h"

namespace qv {

namespace {
constexpr float kLook = 30.0f;
constexpr float kLanes[] = {-2.4f, -1.6f, -0.8f, 0.0f, 0.8f, 1.6f, 2.4f};
constexpr float kHorizon = 3.0f;   // seconds looked ahead for moving cars
constexpr float kStep = 0.05f;
constexpr float kGapZ = 2.9f;      // half the car's length plus half a crossing car's width
constexpr float kGapX = 3.0f;      // half a crossing car's length plus half the car's width
constexpr float kHalfWidth = 0.7f; // the widest car's half width and a little
constexpr float kRoadEdge = 3.0f;
constexpr float kRayGap = 0.4f;

// What ends a run when the car drives into it standing still: holes, wagons and road
// blocks (tagged as traffic but without a traffic car's part). Moving traffic is foreseen
// from the pool; a wreck no longer kills; props are only knocked about.
bool deadly(GameObject& o) {
    if (o.compare_tag("Hole") || o.compare_tag("Train")) return true;
    return o.compare_tag("TrafficCar") && !o.get_component<TrafficCar>();
}
}  // namespace

float Autopilot::static_room(Vec3 from, float x) const {
    PhysicsWorld* pw = PhysicsWorld::find();
    if (!pw) return kLook;
    float travelled = 0;
    Vec3 origin{x, 0.3f, from.z + 1.3f};
    // Past the harmless things in the way, up to a few of them.
    for (int i = 0; i < 6 && travelled < kLook; ++i) {
        RaycastHit hit;
        if (!pw->raycast(origin, Vec3{0, 0, 1}, kLook - travelled, kAllLayers, &hit, QueryTriggers::kCollide))
            return kLook;
        GameObject& o = hit.collider->game_object();
        if (o.compare_tag("Jump")) return kLook;  // the pad lifts the car over what follows
        if (deadly(o)) return travelled + hit.distance;
        float skip = hit.distance + 0.05f;
        travelled += skip;
        origin.z += skip;
    }
    return kLook;
}

float Autopilot::first_conflict(const CarController& car, float lane, bool throttle) const {
    const Vec3 start = car.transform().position();
    const float side_rate = std::max(1.0f, 0.16f * car.turnSpeed);
    float x = start.x, z = start.z, f = car.fwd_speed();
    for (float t = kStep; t <= kHorizon; t += kStep) {
        if (throttle)
            f = std::min(car.speed, f + kStep * car.acceleration * (car.speed - f) / car.speed);
        else
            f = std::max(0.0f, f - kStep * car.deceleration);
        z += 0.2f * f * kStep;
        x += std::clamp(lane - x, -side_rate * kStep, side_rate * kStep);
        for (const Mover& m : movers_) {
            Vec3 p = m.pos + m.vel * t;
            if (std::fabs(p.z - z) < kGapZ && std::fabs(p.x - x) < kGapX) return t;
        }
    }
    return 99;
}

Autopilot::Plan Autopilot::choose(const CarController& car) {
    const Vec3 pos = car.transform().position();
    const float v = std::max(1.0f, 0.2f * car.fwd_speed());
    const float side_rate = std::max(1.0f, 0.16f * car.turnSpeed);
    // Stopping distance in world units when letting go now.
    const float f = car.fwd_speed();
    const float stop = car.deceleration > 0 ? 0.2f * f * f / (2 * car.deceleration) + 1.0f : kLook;
    // One look straight ahead every kRayGap across the road.
    for (int i = 0; i < kRays; ++i) rooms_[i] = static_room(pos, -kRoadEdge + kRayGap * float(i));
    Plan best{target_x_, true};
    float best_score = -1e9f;
    for (float lane : kLanes) {
        if (std::fabs(lane) > car.roadRange + 0.01f) continue;
        // The lane itself, car-wide, and on the way there whatever stands within the
        // distance the sideways move takes.
        float lo = std::min(pos.x, lane) - kHalfWidth, hi = std::max(pos.x, lane) + kHalfWidth;
        float transit = v * std::fabs(lane - pos.x) / side_rate + 2.0f;
        float room = kLook;
        for (int i = 0; i < kRays; ++i) {
            float x = -kRoadEdge + kRayGap * float(i);
            if (x < lo || x > hi) continue;
            bool in_lane = std::fabs(x - lane) <= kHalfWidth;
            if (in_lane || rooms_[i] < transit) room = std::min(room, rooms_[i]);
        }
        float static_time = room / v;
        float moving_time = first_conflict(car, lane, true);
        float go = std::min(static_time, moving_time);
        // Letting go only helps against a crossing car: before a road block it would
        // stand still for ever.
        float wait = moving_time < static_time && room > stop ? first_conflict(car, lane, false) : -1.0f;
        // The lane the car is heading for wins ties, so it does not weave for nothing;
        // letting go is for when driving on would meet something soon.
        float keep = std::fabs(lane - target_x_) < 0.01f ? 0.3f : 0.0f;
        float reach = 0.12f * std::fabs(lane - pos.x);
        float go_score = std::min(go, 4.0f) + keep - reach;
        float wait_score = std::min(wait, 4.0f) + keep - reach - 0.8f;
        if (go_score > best_score) {
            best_score = go_score;
            best = {lane, true};
        }
        if (wait >= 0 && wait_score > best_score) {
            best_score = wait_score;
            best = {lane, false};
        }
    }
    return best;
}

void Autopilot::take_scene() {
    World& w = world();
    scene_ = w.current_scene();
    search_wait_ = 30;
    GameObject* p = w.find_with_tag("Player");
    car_ = p ? p->get_component<CarController>() : nullptr;
    if (car_) {
        movers_.reserve(64);
        reported_ = false;
        target_x_ = 0;
        cpu_start_ = std::clock();
        frame_start_ = game_time().frame_count;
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

// A power is fired as the player would, through the HUD's button, once it has popped up:
// a jump is kept for something in the way ahead, the rest go at once.
void Autopilot::use_power(const CarController& car) {
    UIManager* hud = UIManager::uiMan;
    if (!hud || !hud->powerReady || !car.hasPower || car.IsJumping) return;
    if (car.selectedPow == 1) {
        const float x = car.transform().position().x;
        float room = kLook;
        for (int i = 0; i < kRays; ++i)
            if (std::fabs(-kRoadEdge + kRayGap * float(i) - x) <= kHalfWidth) room = std::min(room, rooms_[i]);
        // The jump covers 1.17 s of driving: take off a little before the thing.
        if (room > 0.2f * car.fwd_speed() * 0.6f + 1.5f) return;
    }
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
    if (car && car->IsAlive && !reported_ && !(GameManager::gameMan && GameManager::gameMan->IsPaused)) {
        movers_.clear();
        if (MyPoolNew* pool = MyPoolNew::poolNew)
            for (const Ref<GameObject>& c : pool->cars) {
                GameObject* o = c.get();
                if (!o || !o->active_in_hierarchy()) continue;
                TrafficCar* tc = o->get_component<TrafficCar>();
                if (!tc || !tc->IsAlive) continue;
                Transform& t = o->transform();
                movers_.push_back({t.position(), t.forward() * (tc->current_speed() * 0.2f)});
            }
        Plan plan = choose(*car);
        target_x_ = plan.lane;
        use_power(*car);
        up = plan.throttle;
        float dx = target_x_ - car->transform().position().x;
        left = dx < -0.25f;
        right = dx > 0.25f;
    }
    if (up != up_) in.post_key(Key::kUp, up);
    if (left != left_) in.post_key(Key::kLeft, left);
    if (right != right_) in.post_key(Key::kRight, right);
    up_ = up;
    left_ = left;
    right_ = right;
}

}  // namespace qv
