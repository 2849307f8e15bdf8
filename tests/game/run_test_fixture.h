// The whole game, headless and in-process, for the run tests. Each test suite starts the
// game once (making its sounds is most of the start-up); each test then loads a fresh run
// through the scene loader, as the restart button does, and drives it with keys, pointers
// and the trace.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/game_app.h"
#include "cameras/follow_cam.h"
#include "hud/fx_manager.h"
#include "hud/ui_manager.h"
#include "platform/audio/audio_system.h"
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
inline constexpr int kBootCar = 3;  // --car of the suite's start-up

inline std::string run_temp_dir(const std::string& name) {
    auto d = std::filesystem::temp_directory_path() / ("qv_run_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d.string();
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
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
    void clear() { queued_.clear(); }

private:
    std::vector<std::function<void(Input&)>> queued_;
};

// Reseeds the generator as the next scene is built, so a test's run does not depend on what
// drew numbers before it (the menu, the frames of the run it replaces).
class ReseedOnLoad final : public EngineModule {
public:
    void arm(uint64_t seed) {
        seed_ = seed;
        armed_ = true;
    }
    void scene_unloading(int) override {
        if (!armed_) return;
        armed_ = false;
        rng().reseed(seed_);
    }

private:
    uint64_t seed_ = 0;
    bool armed_ = false;
};

class RunTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { close_game(); }
    void SetUp() override { set_log_quiet(true); }
    void TearDown() override { set_log_quiet(false); }

    // [SECTION] Game and run

    // Loads a fresh run of `car` through the scene loader, with only `prefs` of the keys
    // the run reads set, and steps until the run's first frame has run. `before_run` may
    // change the loader's car templates; the change stays for the suite unless undone.
    void start_run(int car = kBootCar, std::vector<std::pair<std::string, int32_t>> prefs = {},
                   const std::function<void()>& before_run = {}) {
        if (!app_) {
            ASSERT_NO_FATAL_FAILURE(open_game());
        }
        std::fflush(nullptr);
        trace_mark_ = std::filesystem::file_size(trace_path_);
        release_everything();
        for (int i = 0; i < 120 && maker().is_loading(); ++i) app_->frame(kFrame);
        ASSERT_FALSE(maker().is_loading());
        Prefs& p = *Prefs::current();
        for (const char* k : {"CameraId", "longestDist", "TotalDriveTime"}) p.delete_key(k);
        for (const auto& [k, v] : prefs) p.set_int(k, v);
        maker().selectedCarId = car;
        if (before_run) before_run();
        rng().reseed(4242);
        reseed_.arm(4242);
        const double loaded_before = time().scene_load_time;
        maker().LoadScene(2);
        for (int i = 0; i < 60 && time().scene_load_time == loaded_before; ++i) app_->frame(kFrame);
        ASSERT_NE(time().scene_load_time, loaded_before) << "the run never loaded";
        ASSERT_NO_FATAL_FAILURE(take_run());
    }

    // Picks up the run scene's objects after its first frame.
    void take_run() {
        app_->frame(kFrame);
        ASSERT_EQ(world().current_scene(), 2);
        ASSERT_NE(GameManager::gameMan, nullptr);
        ASSERT_NE(UIManager::uiMan, nullptr);
        GameObject* root = world().find_with_tag("Player");
        ASSERT_NE(root, nullptr);
        car_ = root->get_component<CarController>();
        ASSERT_NE(car_, nullptr);
        rig_ = GameManager::gameMan->folCam.get();
        ASSERT_NE(rig_, nullptr);
    }

    // Starts the suite's game if no test has yet, leaving it in its first run.
    void ensure_game() {
        if (!app_) {
            ASSERT_NO_FATAL_FAILURE(open_game());
        }
    }
    // Lifts keys and fingers, waits out a load under way and restores normal time.
    void settle() {
        release_everything();
        for (int i = 0; i < 120 && maker().is_loading(); ++i) app_->frame(kFrame);
    }

    // trace_lines() reads from here on.
    void start_trace_here() {
        std::fflush(nullptr);
        trace_mark_ = std::filesystem::file_size(trace_path_);
    }
    // For tests of driving, not of crashes: traffic and holes would end the run.
    void immortal() { car_->immortal = true; }

    void frame(double dt = kFrame) { app_->frame(dt); }
    // Frames of `dt` until `seconds` of unscaled time have passed.
    void run_for(double seconds, double dt = kFrame) {
        int n = int(seconds / dt + 0.5);
        for (int i = 0; i < n; ++i) app_->frame(dt);
    }

    // [SECTION] Input, posted at the start of the next frame

    void key(Key k, bool down) {
        pad_.post([k, down](Input& in) { in.post_key(k, down); });
    }
    void type_text(std::string text) {
        pad_.post([text](Input& in) { in.post_text(text); });
    }
    // Screen fractions from the top left, as scripts give them, in pointer pixels.
    Vec2 at(float fx, float fy) {
        return {fx * float(input().screen_width()), (1.0f - fy) * float(input().screen_height())};
    }
    void touch_down(int id, Vec2 p) {
        touches_.push_back(id);
        pad_.post([id, p](Input& in) { in.post_touch_down(id, p); });
    }
    void touch_move(int id, Vec2 p) {
        pad_.post([id, p](Input& in) { in.post_touch_move(id, p); });
    }
    void touch_up(int id) {
        pad_.post([id](Input& in) { in.post_touch_up(id); });
    }

    // [SECTION] Access

    GameApp& app() { return *app_; }
    World& world() { return Engine::current().world(); }
    Time& time() { return Engine::current().time(); }
    Input& input() { return app_->input(); }
    CarController& car() { return *car_; }
    FollowCam& rig() { return *rig_; }
    GameManager& gm() { return *GameManager::gameMan; }
    UIManager& hud() { return *UIManager::uiMan; }
    PlayerMaker& maker() { return *PlayerMaker::pMaker; }
    Vec3 car_pos() { return car_->transform().position(); }
    long long frame_count() { return time().frame_count; }
    // The frame time the game sees for a frame of `dt` at the current time scale.
    float scaled(double dt = kFrame) { return float(dt) * time().time_scale; }
    static int boot_selected_car() { return boot_selected_car_; }

    // [SECTION] Trace

    // Trace lines holding every one of `parts`, written since this test's run was started
    // (or since the game started, with `since_start_up`).
    std::vector<std::string> trace_lines(std::initializer_list<const char*> parts,
                                         bool since_start_up = false) {
        std::fflush(nullptr);
        std::string text = read_file(trace_path_);
        if (!since_start_up) text.erase(0, std::min<size_t>(trace_mark_, text.size()));
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            bool all = true;
            for (const char* p : parts) all = all && line.find(p) != std::string::npos;
            if (all) out.push_back(line);
        }
        return out;
    }
    // The frame stamped on a trace line.
    static long long frame_of(const std::string& line) {
        auto at = line.find("\"frame\":");
        return at == std::string::npos ? -1 : std::stoll(line.substr(at + 8));
    }

    CarController* car_ = nullptr;
    FollowCam* rig_ = nullptr;

private:
    static void open_game() {
        dir_ = run_temp_dir(::testing::UnitTest::GetInstance()->current_test_suite()->name());
        Options o;
        o.headless = true;
        o.data_dir = dir_ + "/data";
        o.trace = dir_ + "/trace.jsonl";
        o.seed = 4242;
        o.seed_given = true;
        o.car = kBootCar;
        o.play = true;
        trace_path_ = o.trace;
        app_ = std::make_unique<GameApp>();
        std::string err;
        ASSERT_TRUE(app_->start(o, err)) << err;
        app_->input().add_device(&pad_);
        Engine::current().add_module(&reseed_);
        boot_selected_car_ = PlayerMaker::pMaker ? PlayerMaker::pMaker->selectedCarId : -1;
        // Start-up and the menu (told to play at once) take no input: coarse steps get there sooner.
        for (int i = 0; i < 400 && Engine::current().world().current_scene() != 2; ++i) app_->frame(0.05);
        ASSERT_EQ(Engine::current().world().current_scene(), 2);
        for (int i = 0; i < 120 && PlayerMaker::pMaker->is_loading(); ++i) app_->frame(kFrame);
    }
    static void close_game() {
        if (app_) {
            app_->input().remove_device(&pad_);
            Engine::current().remove_module(&reseed_);
        }
        app_.reset();
        pad_.clear();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        dir_.clear();
    }
    // Lifts every key and finger the last test may have left down.
    void release_everything() {
        pad_.clear();
        std::vector<int> ids = std::move(touches_);
        touches_.clear();
        pad_.post([ids](Input& in) {
            for (int k = 1; k < int(Key::kCount); ++k) in.post_key(Key(k), false);
            for (int id : ids) in.post_touch_up(id);
        });
        app_->frame(kFrame);
        Time& t = time();
        t.time_scale = 1;
        t.fixed_delta_time = 0.02f;
        if (AudioSystem* a = AudioSystem::find()) a->set_paused_all(false);
    }

    static inline std::unique_ptr<GameApp> app_;
    static inline TestPad pad_;
    static inline ReseedOnLoad reseed_;
    static inline std::string dir_, trace_path_;
    static inline int boot_selected_car_ = -1;
    std::vector<int> touches_;
    size_t trace_mark_ = 0;
};

}  // namespace qv::test
