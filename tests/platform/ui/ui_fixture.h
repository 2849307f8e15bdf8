// A headless engine with input and the UI system, and a device that posts a frame's
// touches and keys the way real devices do (inside the input step).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/ui/ui_builder.h"
#include "platform/ui/ui_system.h"

namespace qv {

class FrameFeed final : public InputDevice {
public:
    std::function<void(Input&)> next;
    void poll(Input& in) override {
        if (next) next(in);
        next = nullptr;
    }
};

// TouchControls' rules: held while a pointer is over it, 1.2 times its size while held.
class HoldButton : public Behaviour, public PointerHandler {
public:
    bool pressed = false;
    void on_pointer_enter(const PointerEvent&) override { pressed = true; }
    void on_pointer_exit(const PointerEvent&) override { pressed = false; }
    void on_pointer_up(const PointerEvent&) override { pressed = false; }
    void update() override {
        float s = pressed ? 1.2f : 1.0f;
        transform().set_local_scale({s, s, s});
    }
};

class UiFixture : public ::testing::Test {
protected:
    UiFixture() {
        engine.add_module(&input);
        input.add_device(&feed);
        input.set_screen_size(1920, 1080);
        ui.attach(engine, input);
    }
    void frame(std::function<void(Input&)> f = {}) {
        feed.next = std::move(f);
        engine.step_frame(1.0f / 60.0f);
    }
    // Starts the font or fails the test with the reason.
    void need_font() {
        std::string err;
        ASSERT_TRUE(ui.start({}, err)) << err;
    }

    Engine engine;
    Input input;
    FrameFeed feed;
    UiSystem ui;
    UiBuilder build{engine.world()};
};

}  // namespace qv
