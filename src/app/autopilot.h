// A bot that drives runs through the same keys a player presses: it holds the throttle,
// steers for the lane with the most room ahead, lets go of the throttle when a crossing
// car would meet it, and fires the powers it picks up with the HUD's button. After a death it restarts the run; with a report file it
// writes one JSON line per run. Soak tests, demos and benchmarks use it.
#pragma once

#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/input/input.h"

namespace qv {

class CarController;

class Autopilot final : public InputDevice {
public:
    struct Config {
        int runs = 0;                  // quit after this many runs; 0 runs on
        std::FILE* report = nullptr;   // one JSON line per run, or nothing
        float restart_after = 1.5f;    // unscaled seconds of game-over screen before restarting
        float longest_run = 900;       // scaled seconds: a run this long is ended and counted
    };

    Autopilot() = default;
    explicit Autopilot(const Config& c) : cfg_(c) {}
    void poll(Input& in) override;
    int runs_done() const { return runs_done_; }

private:
    struct Mover {
        Vec3 pos, vel;
    };
    struct Plan {
        float lane = 0;
        bool throttle = true;
    };
    void take_scene();
    void end_run(const char* cause);
    Plan choose(const CarController& car);
    void use_power(const CarController& car);
    float static_room(Vec3 from, float x) const;
    float first_conflict(const CarController& car, float lane, bool throttle) const;

    Config cfg_;
    Ref<CarController> car_;
    int scene_ = -1;
    int search_wait_ = 0;
    std::vector<Mover> movers_;
    static constexpr int kRays = 16;  // across the road, 0.4 apart
    float rooms_[kRays] = {};
    float target_x_ = 0;
    bool left_ = false, right_ = false, up_ = false;
    // The run being driven.
    bool reported_ = false;
    double ended_at_ = 0;     // unscaled time of the report
    std::clock_t cpu_start_ = 0;
    int64_t frame_start_ = 0;
    int runs_done_ = 0;
};

}  // namespace qv
