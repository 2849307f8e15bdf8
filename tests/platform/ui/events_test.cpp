// Pointer routing (each touch its own pointer), focus and keys, and the script's
// press / hold / release by control name, with presses in the trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/trace.h"
#include "platform/input/script.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_fixture.h"

namespace qv {
namespace {

// Posts touches, mouse and keys into frames and checks which control reacts and in what order.
// Recorder components append name:event strings to this one global list; the Routing constructor
// clears it so that tests do not see each other's events, and take() hands it over and empties it
// between steps. Other checks read the state of a HoldButton or Button, the focus, or a Counter's
// hits. The last test replaces posted input with a script device that finds its controls through
// the UI.
std::vector<std::string> g_events;

// Can sit on the same object as a HoldButton without using up its events: the sliding test reads
// both this log and the pressed flags.
class Recorder : public Behaviour, public PointerHandler {
public:
    void on_pointer_enter(const PointerEvent&) override { log("enter"); }
    void on_pointer_exit(const PointerEvent&) override { log("exit"); }
    void on_pointer_down(const PointerEvent&) override { log("down"); }
    void on_pointer_up(const PointerEvent&) override { log("up"); }
    void on_pointer_click(const PointerEvent&) override { log("click"); }

private:
    void log(const char* ev) { g_events.push_back(game_object().name() + ":" + ev); }
};

// A count rather than a flag, so that a click delivered twice would show.
class Counter : public Behaviour {
public:
    void Hit() { ++hits; }
    int hits = 0;
};

using Events = std::vector<std::string>;

class Routing : public UiFixture {
protected:
    Routing() {
        g_events.clear();
        hud = &build.canvas("HUD").game_object();
        // Two 200 x 200 controls side by side at the bottom left, a gap between them.
        left = &control("L", {100, 100});
        // At canvas scale 1, L covers x 100 to 300 and R 400 to 600, both from y 100 to 300. The
        // positions posted in the tests rely on these numbers.
        right = &control("R", {400, 100});
    }
    GameObject& control(const char* name, Vec2 at) {
        Panel& p = build.panel(*hud, name, Box::at(Anchor::kBottomLeft, at, {200, 200}), ui_color::kPink);
        p.game_object().add_component<Recorder>();
        return p.game_object();
    }
    Events take() {
        Events e;
        // Swapping with an empty list leaves g_events empty, so the next take() returns only newer
        // events.
        e.swap(g_events);
        return e;
    }
    GameObject* hud;
    GameObject* left;
    GameObject* right;
};

TEST_F(Routing, TapGivesEnterDownUpClickExit) {
    frame();
    frame([](Input& in) { in.post_touch_down(1, {200, 200}); });
    EXPECT_EQ(take(), (Events{"L:enter", "L:down"})) << "a touch that begins over a control enters it";
    frame([](Input& in) { in.post_touch_up(1); });
    // The click comes between up and exit: the touch is still over L when it lifts, and leaves it
    // only by ceasing to exist.
    EXPECT_EQ(take(), (Events{"L:up", "L:click", "L:exit"}));
    frame([](Input& in) { in.post_touch_down(2, {350, 200}); });  // the gap
    frame([](Input& in) { in.post_touch_up(2); });
    EXPECT_TRUE(take().empty());
}

TEST_F(Routing, FingerSlidingFromOneHoldButtonToTheOtherSwitchesWithoutLifting) {
    HoldButton& l = left->add_component<HoldButton>();
    HoldButton& r = right->add_component<HoldButton>();
    frame([](Input& in) { in.post_touch_down(7, {200, 200}); });
    frame();
    EXPECT_TRUE(l.pressed);
    EXPECT_FLOAT_EQ(left->transform().local_scale().x, 1.2f) << "held: drawn at 1.2";
    // Drops L:enter and L:down so that the next check sees the slide alone.
    take();

    frame([](Input& in) { in.post_touch_move(7, {500, 200}); });  // straight onto R in one frame
    EXPECT_EQ(take(), (Events{"L:exit", "R:enter"}));
    EXPECT_FALSE(l.pressed);
    EXPECT_TRUE(r.pressed);
    // The pressed flags change with the event itself, while the scale is read only after another
    // frame.
    frame();
    EXPECT_FLOAT_EQ(left->transform().local_scale().x, 1.0f);
    EXPECT_FLOAT_EQ(right->transform().local_scale().x, 1.2f);

    frame([](Input& in) { in.post_touch_up(7); });
    EXPECT_EQ(take(), (Events{"L:up", "R:exit"})) << "release goes to where it went down; no click";
    // R never gets an up event here, as that goes to L. A hold button must therefore let go on
    // exit as well, or R would stay held.
    EXPECT_FALSE(r.pressed);
}

TEST_F(Routing, PressReleasedOutsideGivesReleaseButNoClick) {
    Counter& count = hud->add_component<Counter>();
    Button& b = right->add_component<Button>();
    b.on_click(Handler::bind<&Counter::Hit>(count));
    frame([](Input& in) { in.post_touch_down(3, {500, 200}); });
    // (900, 600) lies outside both controls.
    frame([](Input& in) { in.post_touch_move(3, {900, 600}); });
    EXPECT_TRUE(b.pressed() == false) << "the squash lets go once the finger leaves";
    frame([](Input& in) { in.post_touch_up(3); });
    EXPECT_EQ(take(), (Events{"R:enter", "R:down", "R:exit", "R:up"}));
    EXPECT_EQ(count.hits, 0);

    // Off and back on before lifting still clicks.
    frame([](Input& in) { in.post_touch_down(4, {500, 200}); });
    frame([](Input& in) { in.post_touch_move(4, {900, 600}); });
    // (450, 150) is inside R again, so the lift that follows clicks and hits goes from 0 to 1.
    frame([](Input& in) { in.post_touch_move(4, {450, 150}); });
    frame([](Input& in) { in.post_touch_up(4); });
    EXPECT_EQ(count.hits, 1);
}

TEST_F(Routing, EveryTouchAndTheMouseIsItsOwnPointer) {
    HoldButton& l = left->add_component<HoldButton>();
    HoldButton& r = right->add_component<HoldButton>();
    frame([](Input& in) {
        in.post_touch_down(1, {150, 150});
        // The mouse presses R in the same frame as the touch on L, so neither press may replace
        // the other.
        in.post_mouse_button(true, {550, 250});
    });
    EXPECT_TRUE(l.pressed);
    EXPECT_TRUE(r.pressed);
    frame([](Input& in) { in.post_touch_up(1); });
    EXPECT_FALSE(l.pressed);
    EXPECT_TRUE(r.pressed) << "lifting one finger leaves the other pointer alone";
    // The mouse button is still down, so this move is a drag from R onto L.
    frame([](Input& in) { in.post_mouse_move({200, 200}); });
    EXPECT_FALSE(r.pressed);
    EXPECT_TRUE(l.pressed) << "a dragged mouse slides like a finger";
    frame([](Input& in) { in.post_mouse_button(false, {200, 200}); });
    EXPECT_FALSE(l.pressed);
}

TEST_F(Routing, TopmostWidgetDecidesAndLabelsPassThrough) {
    // R's caption pokes out over L's right edge; a plain panel covers both at the top.
    build.label(*right, "Caption", Box::at(Anchor::kLeft, {-80, 0}, {160, 60}), "R");
    // Cover spans x 100 to 600 and y 250 to 300, the top 50 of both controls, and has no Recorder.
    // Over spans x 150 to 250 and y 120 to 170, inside L.
    Panel& cover = build.panel(*hud, "Cover", Box::at(Anchor::kBottomLeft, {100, 250}, {500, 50}), ui_color::kPanel);
    Panel& over = build.panel(*hud, "Over", Box::at(Anchor::kBottomLeft, {150, 120}, {100, 50}), ui_color::kOrange);
    over.game_object().add_component<Recorder>();
    frame();
    // Presses and lifts at one point and returns the first event. Enter comes before down, so the
    // result names the control that took the touch, and "none" means nothing was logged.
    auto tap = [&](Vec2 at) {
        frame([at](Input& in) { in.post_touch_down(9, at); });
        frame([](Input& in) { in.post_touch_up(9); });
        Events e = take();
        return e.empty() ? std::string("none") : e[0];
    };
    EXPECT_EQ(tap({290, 200}), "L:enter") << "the label takes no pointers";
    EXPECT_EQ(tap({200, 140}), "Over:enter") << "the later sibling is on top";
    EXPECT_EQ(tap({200, 270}), "none") << "a widget with no control above it still blocks";
    // An inactive widget and one with raycast_target off both stop catching touches, so the same
    // two points now reach L.
    over.game_object().set_active(false);
    cover.raycast_target = false;
    EXPECT_EQ(tap({200, 140}), "L:enter");
    EXPECT_EQ(tap({200, 270}), "L:enter");
    // The last tap has lifted, so pointer 9 is over nothing although it was last seen on L.
    EXPECT_FALSE(ui.pointer_over_ui(9));
}

TEST_F(Routing, FocusTakesEnterAndSpaceAndArrowsMoveIt) {
    Counter& count = hud->add_component<Counter>();
    // A 2 x 2 grid: a b / c d.
    auto make = [&](const char* name, Vec2 at) -> Button& {
        Button& b = build.button(*hud, name, Box::at(Anchor::kCenter, at, {200, 100}), name);
        b.on_click(Handler::bind<&Counter::Hit>(count));
        return b;
    };
    Button& a = make("a", {-150, 100});
    Button& b = make("b", {150, 100});
    Button& c = make("c", {-150, -100});
    Button& d = make("d", {150, -100});
    frame([](Input& in) { in.post_key(Key::kEnter, true); });
    EXPECT_EQ(count.hits, 0) << "nothing focused, nothing pressed";
    frame([](Input& in) { in.post_key(Key::kEnter, false); });

    EventSystem::current().set_selected(&a.game_object());  // as the HUD gives focus
    EXPECT_EQ(EventSystem::current().selected(), &a.game_object());
    // Starting at a, the keys walk to b, d, c and back to a. The second up finds no button above
    // a, so the focus stays where it is.
    const struct {
        Key key;
        Selectable* then;
    } moves[] = {{Key::kRight, &b}, {Key::kDown, &d}, {Key::kLeft, &c}, {Key::kUp, &a}, {Key::kUp, &a}};
    for (const auto& m : moves) {
        frame([k = m.key](Input& in) { in.post_key(k, true); });
        frame([k = m.key](Input& in) { in.post_key(k, false); });
        EXPECT_EQ(ui.focus(), m.then) << key_name(m.key);
    }
    frame([](Input& in) { in.post_key(Key::kSpace, true); });
    // The hit is counted on key down, before the release is posted.
    EXPECT_EQ(count.hits, 1);
    EXPECT_TRUE(a.pressed()) << "a key press shows the squash too";
    frame([](Input& in) { in.post_key(Key::kSpace, false); });
    a.game_object().set_active(false);
    frame([](Input& in) { in.post_key(Key::kEnter, true); });
    EXPECT_EQ(count.hits, 1) << "a hidden focused button takes no keys";
}

TEST_F(Routing, ScriptHoldsAndPressesControlsByName) {
    HoldButton& l = left->add_component<HoldButton>();
    HoldButton& r = right->add_component<HoldButton>();
    Counter& count = hud->add_component<Counter>();
    Button& pause = build.button(*hud, "Pause", Box::at(Anchor::kTopRight, {-40, -40}, {120, 120}), "II");
    pause.on_click(Handler::bind<&Counter::Hit>(count));

    std::vector<ScriptAction> actions;
    ScriptError err;
    ASSERT_TRUE(parse_script("0.1 hold L\n0.1 hold R\n0.5 release L\n0.7 press Pause\n1 release R\n", actions, err));
    ScriptInput script(std::move(actions));
    // The script names controls, not positions; the locator turns a name into a screen point,
    // written to c.
    script.set_locator([this](std::string_view name, Vec2& c) { return ui.locate(name, c); });
    input.add_device(&script);

    const std::string path = std::string(QV_BINARY_DIR) + "/ui_press_trace.jsonl";
    trace().open(std::fopen(path.c_str(), "w"));
    // The margin keeps a rounding error in the summed frame times from adding a frame.
    auto until = [&](double t) {
        while (engine.time().unscaled_time < t - 1e-6) frame();
    };
    until(0.3);
    EXPECT_TRUE(l.pressed && r.pressed) << "two holds are two pointers";
    EXPECT_FLOAT_EQ(left->transform().local_scale().x, 1.2f);
    EXPECT_FLOAT_EQ(right->transform().local_scale().x, 1.2f);
    until(0.6);
    EXPECT_FALSE(l.pressed);
    EXPECT_FLOAT_EQ(left->transform().local_scale().x, 1.0f);
    EXPECT_TRUE(r.pressed);
    // By 1.2 s Pause has been pressed at 0.7 and R released at 1. Exactly one hit shows that the
    // two holds did not reach Pause.
    until(1.2);
    EXPECT_FALSE(r.pressed);
    EXPECT_EQ(count.hits, 1);
    // Closed before the file is opened again below, so that the written lines can be read back.
    trace().close();
    // The script is a local while the input belongs to the fixture, so it is taken out before the
    // end of the test destroys it.
    input.remove_device(&script);

    std::string text;
    char buf[512];
    std::FILE* f = std::fopen(path.c_str(), "r");
    while (f && std::fgets(buf, sizeof buf, f)) text += buf;
    if (f) std::fclose(f);
    std::remove(path.c_str());
    EXPECT_NE(text.find(R"("ev":"press","obj":"HUD/Pause")"), std::string::npos) << text;
}

}  // namespace
}  // namespace qv
