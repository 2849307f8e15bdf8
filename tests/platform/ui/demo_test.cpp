// The interface demo: a HUD with Chinese and Latin text, a slider, two hold buttons and
// a button driven by an animator. Headless it checks behaviour; with GL it also writes
// ui_demo.png into the build folder for people to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/backend/render_backends.h"
#include "platform/core/trace.h"
#include "platform/input/script.h"
#include "platform/ui/demo_hud.h"
#include "support/driver_leaks.h"

namespace qv {
namespace {

// Runs the demo HUD in a real engine, driven by scripted input and stepped in fixed 1/60 s frames.
// A test calls start first, since play resolves control names through the UI, and then run_until
// moves time on between checks. Results are read from the objects, the trace file and the JSON
// dump, or from a captured picture. Members are destroyed in reverse order of declaration, so
// driver_leaks outlives the renderer and the rest of the fixture.
class Demo : public ::testing::Test {
protected:
    test::DriverLeaks driver_leaks;
    // Returns void because gtest's fatal ASSERT macros need that. The UI must have started before
    // the HUD is built, since the HUD takes ui->font().
    void start(bool pixels) {
        RenderDeviceOptions o;
        o.headless = true;
        o.pixels = pixels;
        std::string log;
        render = std::make_unique<RenderSystem>(make_render_device(o, log));
        // Kept so that a skip or a failed capture can show what device setup reported.
        device_log = log;
        input.set_screen_size(1280, 720);
        engine.add_module(&input);
        ui = std::make_unique<UiSystem>();
        std::string err;
        ASSERT_TRUE(ui->start({}, err)) << err;
        ui->attach(engine, input);
        engine.add_module(&anim);
        engine.add_module(render.get());
        World& w = engine.world();
        w.begin_batch();
        build_backdrop(w, render->device());
        hud = build_demo_hud(w, ui->font());
        w.end_batch();
    }
    void play(const char* text) {
        std::vector<ScriptAction> actions;
        ScriptError err;
        ASSERT_TRUE(parse_script(text, actions, err)) << err.message;
        script = std::make_unique<ScriptInput>(std::move(actions));
        // The lambda captures this and the input gets a bare pointer to the script, so both must
        // stay valid until the destructor removes the device.
        script->set_locator([this](std::string_view n, Vec2& c) { return ui->locate(n, c); });
        input.add_device(script.get());
    }
    // Counts unscaled time, so it still ends when time_scale is 0. The 1e-6 margin stops rounding
    // from costing an extra frame: from 0 to 0.3 is 18 frames.
    void run_until(double t) {
        while (engine.time().unscaled_time < t - 1e-6) engine.step_frame(1.0f / 60.0f);
    }
    ~Demo() override {
        // Runs before any member is destroyed, so the script leaves the input and the objects go
        // while the renderer and UI still exist.
        if (script) input.remove_device(script.get());
        engine.world().destroy_all();
    }

    Engine engine;
    Input input;
    AnimationSystem anim;
    std::unique_ptr<RenderSystem> render;
    std::unique_ptr<UiSystem> ui;
    std::unique_ptr<ScriptInput> script;
    DemoHud hud;
    std::string device_log;
};

TEST_F(Demo, HeadlessHudHoldsPulsesAndOpens) {
    start(false);
    const std::string path = std::string(QV_BINARY_DIR) + "/ui_demo_trace.jsonl";
    trace().open(std::fopen(path.c_str(), "w"));
    play("0.2 hold Left\n0.2 hold Right\n0.6 release Left\n0.8 release Right\n1.0 press OpenChest\n");

    run_until(0.3);
    EXPECT_FLOAT_EQ(hud.left->transform().local_scale().x, 1.2f);
    EXPECT_FLOAT_EQ(hud.right->transform().local_scale().x, 1.2f);
    Rect held = rect_of(*hud.right).screen_rect();
    run_until(0.9);
    EXPECT_FLOAT_EQ(hud.left->transform().local_scale().x, 1.0f);
    Rect rest = rect_of(*hud.right).screen_rect();
    EXPECT_NEAR(held.w, rest.w * 1.2f, 0.01f) << "held, it is drawn 1.2 times as big";
    EXPECT_NEAR(held.x + held.w / 2, rest.x + rest.w / 2, 0.01f) << "about its centre";

    // The pulse runs on real time, so it keeps going while the game is paused.
    engine.time().time_scale = 0;
    // Sampled at about 0.9 s; three more frames must change it although scaled time stands still.
    float s0 = hud.open->transform().local_scale().x;
    run_until(0.95);
    EXPECT_NE(hud.open->transform().local_scale().x, s0);
    EXPECT_EQ(hud.open_anim->current_state(), "Pulse");
    run_until(1.1);
    EXPECT_EQ(hud.open_anim->current_state(), "Pop");
    run_until(1.5);
    EXPECT_EQ(hud.chest->opened, 1) << "the pop's event opened the chest";
    run_until(1.8);
    EXPECT_EQ(hud.open_anim->current_state(), "Pulse") << "back to the pulse once the pop played";
    trace().close();

    std::string text;
    char buf[512];
    // A failed open leaves text empty, so the searches below fail instead of reading through a
    // null file.
    std::FILE* f = std::fopen(path.c_str(), "r");
    while (f && std::fgets(buf, sizeof buf, f)) text += buf;
    if (f) std::fclose(f);
    std::remove(path.c_str());
    EXPECT_NE(text.find(R"("ev":"press","obj":"HUD/ChestPanel/OpenChest")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("ev":"trigger","obj":"HUD/ChestPanel/OpenChest","name":"Open")"), std::string::npos);

    std::string dump = engine.dump_json();
    for (const char* s : {"金币", "选择", "已选择", "新纪录：42 KM", "打开宝箱", "87 km/h", "1350"})
        EXPECT_NE(dump.find(s), std::string::npos) << s;
    EXPECT_GT(render->last_frame().overlay.size(), 100u) << "the HUD reached the frame as overlay quads";
}

TEST_F(Demo, ScreenshotThroughTheDrawingBackend) {
    start(true);
    if (std::string(render->device().name()) == "null") GTEST_SKIP() << device_log;
    const std::string png = std::string(QV_BINARY_DIR) + "/ui_demo.png";
    // Removed so that a picture from an earlier run cannot pass for this one.
    std::remove(png.c_str());
    hud.select->focus();
    play("0.2 hold Right\n");
    run_until(0.55);  // mid-pulse, the right arrow held
    // The next frame serves the request, so it comes before the step and the count is checked
    // after.
    render->request_capture(png);
    engine.step_frame(1.0f / 60.0f);
    ASSERT_EQ(render->captures_written(), 1) << device_log;
    Image img;
    ASSERT_TRUE(load_image_file(png, img));
    ASSERT_EQ(img.width, 1280);
    // The chest panel's white shows in the middle, below the header band.
    const uint8_t* mid = img.pixel(640, 720 - 300);
    EXPECT_GT(mid[0], 200);
    EXPECT_GT(mid[1], 200);
    EXPECT_GT(mid[2], 200);
}

}  // namespace
}  // namespace qv
