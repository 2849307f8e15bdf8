// A bot that drives runs through the same keys a player presses. Each frame it tries a
// handful of plans (a lane to steer for, the throttle held or let go for a while) against
// what it knows lies ahead, foreseen a few seconds on, and takes the one that lives longest
// and gets furthest. It fires the powers it picks up with the HUD's button. After a death
// it restarts the run; with a report file it writes one JSON line per run. Soak tests,
// demos and benchmarks use it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/random.h"
#include "platform/input/input.h"

namespace qv {

class Blade;
class CarController;
class Rigidbody;
class TrafficCar;
class TrainControl;

class Autopilot final : public InputDevice {
public:
    struct Config {
        int runs = 0;                  // quit after this many runs; 0 runs on
        std::FILE* report = nullptr;   // one JSON line per run, or nothing
        float restart_after = 1.5f;    // unscaled seconds of game-over screen before restarting
        float longest_run = 900;       // scaled seconds: a run this long is ended and counted
        // A player looks away now and then and keeps their hands as they were: lapses a
        // minute on average, each 0.3 to 1 s. Without them the bot rarely dies at all.
        float lapses_per_minute = 20;
        uint64_t seed = 1;             // the bot's own draws, apart from the game's
    };

    Autopilot() = default;
    explicit Autopilot(const Config& c) : cfg_(c), rng_(c.seed) {}
    void poll(Input& in) override;
    int runs_done() const { return runs_done_; }

    // What the bot watches, found once a scene (and again if a pool grows).
    enum class Kind : uint8_t { kStill, kPad, kCar, kWagon, kRail, kSaw, kBomb };
    struct Watch {
        Kind kind = Kind::kStill;
        Ref<GameObject> obj;
        Vec3 half{}, center{};  // the collider's, local
        Ref<TrafficCar> car;
        Ref<TrainControl> train;
        Ref<Blade> blade;
        Ref<Rigidbody> body;
    };
    // A box on the ground plane, foreseen over the plans' steps.
    static constexpr int kSteps = 70;
    static constexpr float kStep = 0.05f;  // seconds
    struct Foreseen {
        bool pad = false;
        float x0[kSteps], x1[kSteps], z0[kSteps], z1[kSteps];  // empty when x0 > x1
    };

private:
    // Steer for `lane`, and for `then` after `switch_in` seconds; let go of the throttle
    // for the first `coast` seconds.
    struct Plan {
        float lane = 0, then = 0, switch_in = 99, coast = 0;
    };
    void take_scene();
    void index_world();
    void index_land(GameObject& land);
    void foresee(const CarController& car);
    void end_run(const char* cause);
    Plan choose(const CarController& car);
    void use_power(const CarController& car);
    // When the plan meets something that kills (-1: it lives through the look-ahead), and
    // how far it gets.
    float simulate(const CarController& car, const Plan& plan, uint64_t inside, float jump, float& progress) const;

    Config cfg_;
    Random rng_;
    double lapse_until_ = -1;  // scaled time a lapse ends
    Ref<CarController> car_;
    int scene_ = -1;
    int search_wait_ = 0;
    size_t indexed_lands_ = 0;
    std::vector<Watch> watch_;
    std::vector<Foreseen> ahead_;
    int n_ahead_ = 0;
    Vec3 car_half_{0.5f, 0.5f, 1.0f};
    float car_center_z_ = 0;
    Plan plan_;
    double moving_at_ = 0;    // scaled time the car last moved at some speed
    double jump_since_ = -1;  // scaled time the current jump began
    bool left_ = false, right_ = false, up_ = false;
    // The run being driven.
    bool reported_ = false;
    double ended_at_ = 0;     // unscaled time of the report
    std::clock_t cpu_start_ = 0;
    int64_t frame_start_ = 0;
    int runs_done_ = 0;
};

}  // namespace qv
