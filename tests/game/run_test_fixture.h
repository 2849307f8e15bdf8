// The whole game, headless and in-process, stepped to the first frame of a run. The run
// tests drive it with keys and pointers and read the trace it writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/game_app.h"
#include "cameras/follow_cam.h"
#include "hud/fx_manager.h"
#include "hud/ui_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/render/particle_system.h"
#include "platform/storage/prefs.h"
#include "run/car_controller.h"
#include "run/game_manager.h"
#include "run/player_maker.h"
#include "run/touch_controls.h"

namespace qv::test {

inline constexpr double kFrame = 1.0 / 60.0;

inline std::string run_temp_dir(const std::string& name) {
    auto d = std::filesystem::temp_directory_path() /
             ("qv_run_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d.string();
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Posts what a test queues at the start of the next frame, as a real device does, so
// "went down this frame" and touch phases are seen.
class TestPad final : public InputDevice {
public:
    void poll(Input& in) override {
        for (auto& f : queued_) f(in);
        queued_.clear();
    }
    void post(std::function<void(Input&)> f) { queued_.push_back(std::move(f)); }

private:
    std::vector<std::function<void(Input&)>> queued_;
};

class RunTest : public ::testing::Test {
protected:
    void SetUp() override { set_log_quiet(true); }
    void TearDown() override {
        shutdown();
        set_log_quiet(false);
    }
    // Closes the game (a test may boot another one after this).
    void shutdown() {
        if (app) app->input().remove_device(&pad);
        app.reset();
        car_ = nullptr;
        rig_ = nullptr;
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // Starts the game and steps until the run scene's first frame has run. `before_run`
    // sees the start-up scene (the loader and its car templates) before any run exists.
    void boot(int car = 3, std::vector<std::pair<std::string, int32_t>> prefs = {},
              const std::function<void()>& before_run = {}) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = run_temp_dir(name);
        Options o;
        o.headless = true;
        o.data_dir = dir + "/data";
        o.trace = dir + "/trace.jsonl";
        o.seed = 4242;
        o.seed_given = true;
        o.car = car;
        o.prefs = std::move(prefs);
        trace_path = o.trace;
        app = std::make_unique<GameApp>();
        std::string err;
        ASSERT_TRUE(app->start(o, err)) << err;
        app->input().add_device(&pad);
        if (before_run) before_run();
        // Start-up and the stand-in menu take no input: coarse steps get there sooner.
        for (int i = 0; i < 400 && world().current_scene() != 2; ++i) app->frame(0.05);
        ASSERT_EQ(world().current_scene(), 2);
        frame();
        ASSERT_NE(GameManager::gameMan, nullptr);
        ASSERT_NE(UIManager::uiMan, nullptr);
        GameObject* root = world().find_with_tag("Player");
        ASSERT_NE(root, nullptr);
        car_ = root->get_component<CarController>();
        ASSERT_NE(car_, nullptr);
        rig_ = GameManager::gameMan->folCam.get();
        ASSERT_NE(rig_, nullptr);
    }

    void frame(double dt = kFrame) { app->frame(dt); }
    // Frames of `dt` until `seconds` of unscaled time have passed.
    void run_for(double seconds, double dt = kFrame) {
        int n = int(seconds / dt + 0.5);
        for (int i = 0; i < n; ++i) app->frame(dt);
    }
    void key(Key k, bool down) {
        pad.post([k, down](Input& in) { in.post_key(k, down); });
    }
    // Pointers in screen fractions from the top left, as scripts give them.
    Vec2 at(float fx, float fy) {
        return {fx * float(input().screen_width()), (1.0f - fy) * float(input().screen_height())};
    }
    void touch_down(int id, Vec2 p) {
        pad.post([id, p](Input& in) { in.post_touch_down(id, p); });
    }
    void touch_move(int id, Vec2 p) {
        pad.post([id, p](Input& in) { in.post_touch_move(id, p); });
    }
    void touch_up(int id) {
        pad.post([id](Input& in) { in.post_touch_up(id); });
    }

    World& world() { return Engine::current().world(); }
    Time& time() { return Engine::current().time(); }
    Input& input() { return app->input(); }
    CarController& car() { return *car_; }
    FollowCam& rig() { return *rig_; }
    GameManager& gm() { return *GameManager::gameMan; }
    UIManager& hud() { return *UIManager::uiMan; }
    PlayerMaker& maker() { return *PlayerMaker::pMaker; }
    Vec3 car_pos() { return car_->transform().position(); }
    // The frame time the game sees for a frame of `dt` at the current time scale.
    float scaled(double dt = kFrame) { return float(dt) * time().time_scale; }

    // Trace lines so far that contain every one of `parts`.
    std::vector<std::string> trace_lines(std::initializer_list<const char*> parts) {
        std::fflush(nullptr);
        std::vector<std::string> out;
        std::istringstream in(read_file(trace_path));
        for (std::string line; std::getline(in, line);) {
            bool all = true;
            for (const char* p : parts) all = all && line.find(p) != std::string::npos;
            if (all) out.push_back(line);
        }
        return out;
    }
    // The frame number stamped on a trace line.
    static long long frame_of(const std::string& line) {
        auto at = line.find("\"frame\":");
        return at == std::string::npos ? -1 : std::stoll(line.substr(at + 8));
    }
    long long frame_count() { return time().frame_count; }

    TestPad pad;
    std::unique_ptr<GameApp> app;
    std::string dir, trace_path;
    CarController* car_ = nullptr;
    FollowCam* rig_ = nullptr;
};

}  // namespace qv::test
