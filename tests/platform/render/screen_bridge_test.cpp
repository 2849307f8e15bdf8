// The app's wiring: device choice with its fallback, and Screen kept in step with the
// device's window (the null device here; the GL window is the same calls).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend/render_backends.h"
#include "platform/backend/screen_bridge.h"
#include "platform/render/camera.h"
#include "platform/render/render_system.h"

namespace qv {
namespace {

// Sets environment variables for one test and puts them back after.
class EnvGuard {
public:
    // Copies the old value into a string before unsetenv, because the pointer getenv returns need
    // not stay valid after the environment changes. The had flag tells a variable that was absent
    // from one that was set but empty.
    void unset(const char* name) {
        const char* v = std::getenv(name);
        saved_.push_back({name, v ? std::string(v) : std::string(), v != nullptr});
        unsetenv(name);
    }
    // Sets back just the variables that existed, so one that was absent before the test stays
    // absent after it.
    ~EnvGuard() {
        for (const Saved& s : saved_)
            if (s.had) setenv(s.name, s.value.c_str(), 1);
    }

private:
    // The name is a borrowed pointer and must outlive the guard; the tests pass string literals.
    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
};

TEST(RenderBackends, HeadlessOrDisplaylessGetTheNullDeviceAndSaySo) {
    std::string log;
    auto headless = make_render_device(true, 400, 300, false, log);
    EXPECT_STREQ(headless->name(), "null");
    EXPECT_EQ(headless->frame_width(), 400);
    EXPECT_NE(log.find("headless"), std::string::npos) << log;

    // Declared before the windowed device, so the variables come back only after that device is
    // destroyed.
    EnvGuard env;
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
    // SDL can be pointed at a driver that needs no display, so this variable has to go as well for
    // the window to fail.
    env.unset("SDL_VIDEODRIVER");
    auto windowed = make_render_device(false, 400, 300, false, log);
    EXPECT_STREQ(windowed->name(), "null");
    EXPECT_NE(log.find("null device"), std::string::npos) << log;
}

TEST(ScreenBridge, ResolutionRequestsReachTheDeviceAndCamerasFollow) {
    Screen& screen = Screen::current();
    // Screen is shared by the whole process, so its size is kept here and put back at the end for
    // later tests.
    const int old_w = screen.width(), old_h = screen.height();
    Engine engine;
    std::string log;
    RenderSystem render(make_render_device(true, 640, 360, false, log));
    {
        // The inner scope ends the bridge's life before the last request below, which then runs
        // with no bridge at all.
        Input input;
        ScreenBridge bridge(render.device(), &input);
        engine.add_module(&bridge);
        engine.add_module(&render);
        EXPECT_EQ(screen.width(), 640) << "the window's size is Screen's from the start";

        GameObject& cam_obj = engine.world().create("Cam");
        Camera& cam = cam_obj.add_component<Camera>();
        screen.set_resolution(960, 720, true);  // the settings screen's switch
        EXPECT_EQ(render.device().frame_width(), 960);
        EXPECT_EQ(screen.width(), 960);
        EXPECT_EQ(screen.height(), 720);
        EXPECT_TRUE(screen.fullscreen());
        EXPECT_EQ(input.screen_width(), 960) << "taps and rays share the window's pixels";
        engine.step_frame(1.0 / 60.0);
        // The aspect goes from 640/360 = 1.78 to 960/720 = 1.33; it is read after a frame has run
        // at the new size.
        EXPECT_FLOAT_EQ(cam.aspect(), 960.0f / 720.0f);
        EXPECT_FLOAT_EQ(render.last_frame().views.at(0).viewport.w, 1.0f);

        EXPECT_TRUE(screen.open_url("https://example.org/quorvel"));
        // The engine outlives this block, so both modules are taken out before the bridge is
        // destroyed.
        engine.remove_module(&render);
        engine.remove_module(&bridge);
    }
    screen.set_resolution(old_w, old_h, false);
    EXPECT_EQ(screen.width(), old_w) << "without a bridge requests just take effect";
}

}  // namespace
}  // namespace qv
