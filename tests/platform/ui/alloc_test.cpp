// Steady interface frames allocate nothing: counters rewritten every frame, a finger
// sliding between the hold buttons, a pulsing animator popped by its trigger.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/backend/null/null_render_device.h"
#include "platform/ui/demo_hud.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocs{0};
// Out of line, so the compiler does not pair new-expressions with free() and warn.
[[gnu::noinline]] void release(void* p) { std::free(p); }
}  // namespace

void* operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (g_counting.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace qv {
namespace {

// A finger that goes down on the left button, slides onto the right one and lifts, again
// and again; and a second one tapping the open button now and then.
class Fingers final : public InputDevice {
public:
    Vec2 left, right, open;
    int frame = 0;
    void poll(Input& in) override {
        int f = frame++ % 40;
        if (f == 0) in.post_touch_down(1, left);
        if (f == 10) in.post_touch_move(1, right);
        if (f == 20) in.post_touch_up(1);
        if (frame % 120 == 5) in.post_touch_down(2, open);
        if (frame % 120 == 7) in.post_touch_up(2);
    }
};

TEST(UiAllocations, SteadyHudFramesAllocateNothing) {
    Engine engine;
    Input input;
    AnimationSystem anim;
    RenderSystem render(std::make_unique<NullRenderDevice>(1280, 720));
    UiSystem ui;
    std::string err;
    ASSERT_TRUE(ui.start({}, err)) << err;
    input.set_screen_size(1280, 720);
    engine.add_module(&input);
    ui.attach(engine, input);
    engine.add_module(&anim);
    engine.add_module(&render);
    Fingers fingers;
    input.add_device(&fingers);

    World& w = engine.world();
    w.begin_batch();
    DemoHud hud = build_demo_hud(w, ui.font());
    w.end_batch();
    Text* speed = w.find("speedText")->get_component<Text>();
    engine.step_frame(1.0f / 60.0f);
    fingers.left = rect_of(*hud.left).screen_center();
    fingers.right = rect_of(*hud.right).screen_center();
    fingers.open = rect_of(*hud.open).screen_center();

    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            char buf[32];
            int v = (i * 7) % 130;
            std::snprintf(buf, sizeof buf, "%d km/h", v);
            speed->set_text(buf);
            hud.craze->set_value(float(v));
            engine.step_frame(1.0f / 60.0f);
        }
    };
    frames(400);  // every digit seen, every list at its working size
    const int opened = hud.chest->opened;
    ASSERT_GT(opened, 0) << "the taps reached the open button";
    g_allocs = 0;
    g_counting = true;
    frames(400);
    g_counting = false;
    EXPECT_EQ(g_allocs.load(), 0);
    EXPECT_GT(hud.chest->opened, opened) << "the measured frames did the same work";
    input.remove_device(&fingers);
}

}  // namespace
}  // namespace qv
