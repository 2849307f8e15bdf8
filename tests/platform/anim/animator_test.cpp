// Animator behaviour the scenes rely on: triggers wait until a transition takes them,
// events fire once per pass at their clip time, update modes follow the right clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/core/trace.h"

namespace qv {
namespace {

// A widget-like component with a colour and a float, as tracks see them.
class Tint : public Behaviour {
public:
    // The colour track reaches the tint through color_of<Tint>(), while glow is handed over as a
    // member pointer, so the field has to stay public.
    Color color() const { return c; }
    void set_color(Color v) { c = v; }
    Color c{1, 1, 1, 1};
    float glow = 0;
};

// Records calls of its handlers.
class Listener : public Behaviour {
public:
    // Stores the game time of the frame that made the call, not the clip time of the event, so
    // tests compare it with the ends of steps.
    void Ping() { calls.push_back(game_time().time); }
    // Adds up a bound argument, so one number shows how often it ran: with 5 bound, a total of 5
    // is one call and 10 would be two.
    void Count(int n) { total += n; }
    std::vector<double> calls;
    int total = 0;
};

// Steps a bare engine with the animation system as its added module. Time passes just through
// frames(), so a test knows exactly how far each clip has run.
class AnimatorTest : public ::testing::Test {
protected:
    // The constructor body runs after every member is built, so system already exists here
    // although it is declared below engine.
    AnimatorTest() { engine.add_module(&system); }
    // At the default step, ten frames are one second; the frame counts in the tests are tenths of
    // a second unless they pass their own dt.
    void frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) engine.step_frame(dt);
    }
    Engine engine;
    AnimationSystem system;
    // Initialised from engine, so it must stay declared after it.
    World& w = engine.world();
};

// The first state added is where the animator starts. Close is taken in Open alone, which lets a
// test leave it waiting elsewhere, and Reset leads back to Idle from any state. Shut has no clip.
ControllerPtr door_controller() {
    ClipPtr idle = AnimationClip("Idle").loop().scale("", {{0, {1, 1, 1}}}).build();
    ClipPtr open = AnimationClip("Open").position("Panel", {{0, {0, 0, 0}}, {1, {100, 0, 0}}}).build();
    return AnimatorController()
        .state("Idle", idle)
        .state("Open", open)
        .state("Shut")
        .on("Idle", "Open", "Open")
        .on("Open", "Close", "Shut")
        .on("Shut", "Open", "Open")
        .any("Reset", "Idle")
        .build();
}

TEST_F(AnimatorTest, TriggerIsConsumedOnceAndWaitsWhenNoTransitionTakesIt) {
    GameObject& root = w.create("Door");
    w.create("Panel", &root.transform());
    Animator& a = root.add_component<Animator>(door_controller());
    frames(1);
    EXPECT_EQ(a.current_state(), "Idle");

    // Nothing moves yet: the trigger is just marked, and the next step looks for a transition that
    // takes it.
    a.set_trigger("Open");
    a.set_trigger("Open");  // set twice before a step: still one transition
    frames(1);
    EXPECT_EQ(a.current_state(), "Open");
    EXPECT_FALSE(a.is_trigger_set("Open")) << "the transition consumed it";
    frames(3);
    EXPECT_EQ(a.current_state(), "Open") << "Open has no transition on Open: it does not restart";

    // Close is not taken in Idle: it stays set and fires once Open is reached.
    a.set_trigger("Reset");
    frames(1);
    ASSERT_EQ(a.current_state(), "Idle");
    a.set_trigger("Close");
    // Five steps give Idle every chance to take or drop Close; it must do neither.
    frames(5);
    EXPECT_EQ(a.current_state(), "Idle");
    EXPECT_TRUE(a.is_trigger_set("Close"));
    a.set_trigger("Open");
    // One step makes one transition. Open is taken here, and the waiting Close, though already
    // set, is left for the step after.
    frames(1);
    EXPECT_EQ(a.current_state(), "Open");
    frames(1);
    EXPECT_EQ(a.current_state(), "Shut") << "the waiting trigger is taken at the next step";
    EXPECT_FALSE(a.is_trigger_set("Close"));

    a.set_trigger("NoSuchTrigger");  // logged and ignored
    frames(1);
    EXPECT_EQ(a.current_state(), "Shut");
}

// No frame is stepped in this test, so the lines can come from nothing but set_trigger itself, not
// from a transition taking the trigger.
TEST_F(AnimatorTest, EveryTriggerGoesToTheTrace) {
    const std::string path = std::string(QV_BINARY_DIR) + "/anim_trace_test.jsonl";
    trace().open(std::fopen(path.c_str(), "w"));
    GameObject& hud = w.create("HUD");
    w.create("Panel", &hud.transform());
    Animator& a = hud.add_component<Animator>(door_controller());
    a.set_trigger("Open");
    a.set_trigger("Unknown");
    // Must come before the file is read back, or buffered lines might not be in it yet.
    trace().close();  // closes the file
    std::string text;
    char buf[512];
    std::FILE* f = std::fopen(path.c_str(), "r");
    while (f && std::fgets(buf, sizeof buf, f)) text += buf;
    // If the file could not be opened, text stays empty and the checks below fail instead of the
    // test crashing.
    if (f) std::fclose(f);
    std::remove(path.c_str());
    // The match is on raw text, so it also fixes the order of the keys and the absence of spaces.
    EXPECT_NE(text.find(R"("ev":"trigger","obj":"HUD","name":"Open")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("name":"Unknown")"), std::string::npos) << "unknown names are traced too";
}

TEST_F(AnimatorTest, TracksWriteTheirTargetsAndOneShotsHoldThenLetGo) {
    GameObject& root = w.create("Root");
    GameObject& icon = w.create("Icon", &root.transform());
    GameObject& star = w.create("Star", &icon.transform());
    Tint& tint = icon.add_component<Tint>();
    // Starts hidden, so that finding it active later proves the track switched it on.
    star.set_active(false);
    ClipPtr pop = AnimationClip("Pop")
                      .scale("Icon", {{0, {0, 0, 0}}, {1, {2, 2, 2}}})
                      .position("Icon", {{0, {0, 0, 0}}, {1, {10, 0, 0}, Ease::kOut}})
                      .active("Icon/Star", {{0, false}, {0.5f, true}})
                      .alpha("Icon", color_of<Tint>(), {{0, 0}, {1, 1}})
                      .value("Icon", float_field(&Tint::glow), {{0, 0}, {1, 4}})
                      .build();
    Animator& a = root.add_component<Animator>(AnimatorController().state("Pop", pop).build());
    icon.set_name("Renamed");  // targets were found once, at setup

    // Half of a one second clip: the linear tracks stand midway, scale 1 of 2, alpha 0.5 and glow
    // 2 of 4, and the star has just reached its key at 0.5 s.
    frames(5);  // 0.5 s
    EXPECT_NEAR(icon.transform().local_scale().x, 1.0f, 1e-4f);
    EXPECT_NEAR(icon.transform().local_position().x, 10.0f * ease(Ease::kOut, 0.5f), 1e-4f);
    EXPECT_GT(icon.transform().local_position().x, 5.0f) << "ease out runs ahead of linear";
    EXPECT_TRUE(star.active_self());
    EXPECT_NEAR(tint.c.a, 0.5f, 1e-4f);
    EXPECT_NEAR(tint.glow, 2.0f, 1e-4f);

    // Takes the clock to 1.5 s, past the end of the clip, where the pose holds at its last keys.
    frames(10);
    EXPECT_NEAR(icon.transform().local_scale().x, 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(a.normalized_time(), 1.0f);
    icon.transform().set_local_scale({3, 3, 3});  // code may take over a finished pose
    // If the finished clip still wrote its targets, these steps would pull the scale back from 3
    // to 2.
    frames(2);
    EXPECT_FLOAT_EQ(icon.transform().local_scale().x, 3.0f);
}

TEST_F(AnimatorTest, EventsFireOncePerPassAtTheirClipTimes) {
    GameObject& root = w.create("Root");
    Listener& l = root.add_component<Listener>();
    ClipPtr beat = AnimationClip("Beat").loop().length(1.0f).event(0, "Ping").event(0.45f, "Ping").build();
    ClipPtr once = AnimationClip("Once").length(0.5f).event(0.3f, "Add").build();
    Animator& a = root.add_component<Animator>(
        AnimatorController().state("Beat", beat).state("Once", once).any("Go", "Once").build());
    a.on_event("Ping", Handler::bind<&Listener::Ping>(l));
    a.on_event("Add", Handler::bind<&Listener::Count>(l, 5));

    // A step of 0.125 is exact in binary, so the sums do not drift and each event falls in a
    // predictable step.
    frames(20, 0.125f);  // 2.5 s of a 1 s loop: events due at 0, 0.45, 1, 1.45, 2, 2.45
    // Asserted, not just expected, because the loop below indexes six entries.
    ASSERT_EQ(l.calls.size(), 6u);
    // Each lands in the first step whose span reaches it (a step covers (t - dt, t]).
    const double expect[] = {0.125, 0.5, 1.125, 1.5, 2.125, 2.5};
    // The event at 0.45 goes out in the step ending at 0.5, since the one before ended at 0.375.
    // The event at clip time 0 comes one step into each pass: the second is due at 1 and expected
    // at 1.125.
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(l.calls[i], expect[i], 1e-6) << i;

    a.set_trigger("Go");
    // Two seconds, four times the length of the clip, so a second firing during the hold would
    // show as 10.
    frames(20);
    EXPECT_EQ(l.total, 5) << "a one-shot clip fires its event once, not again while it holds";
}

// The handler is bound to the template's own Listener. On a copy it must reach the copy's Listener
// instead, or every copy would report to the template.
TEST_F(AnimatorTest, MemberHandlersFollowCopies) {
    GameObject& tmpl = w.create_template("Chest");
    Listener& own = tmpl.add_component<Listener>();
    ClipPtr c = AnimationClip("C").length(0.2f).event(0.1f, "Ping").build();
    Animator& ta = tmpl.add_component<Animator>(AnimatorController().state("C", c).build());
    ta.on_event("Ping", Handler::bind<&Listener::Ping>(own));

    GameObject& copy = w.instantiate(tmpl);
    // 0.3 s runs past the end of the 0.2 s clip, so the event at 0.1 s has had its one pass.
    frames(3);
    EXPECT_TRUE(own.calls.empty());
    EXPECT_EQ(copy.get_component<Listener>()->calls.size(), 1u);
}

TEST_F(AnimatorTest, UpdateModesFollowTheirClocks) {
    // The clip moves one unit per second, so each object's x reads directly as the seconds its
    // animator has counted.
    ClipPtr slide = AnimationClip("Slide").position("", {{0, {0, 0, 0}}, {10, {10, 0, 0}}}).build();
    ControllerPtr ctl = AnimatorController().state("Slide", slide).build();
    GameObject& hud = w.create("Hud");
    GameObject& car = w.create("Car");
    GameObject& animal = w.create("Animal");
    // All three animators share one controller, yet each keeps its own time.
    hud.add_component<Animator>(ctl).set_update_mode(AnimatorUpdateMode::kUnscaledTime);
    car.add_component<Animator>(ctl);
    Animator& phys = animal.add_component<Animator>(ctl);
    phys.set_update_mode(AnimatorUpdateMode::kAnimatePhysics);

    engine.time().time_scale = 0;
    frames(10);
    EXPECT_NEAR(hud.transform().local_position().x, 1.0f, 1e-4f) << "the HUD animates while paused";
    EXPECT_FLOAT_EQ(car.transform().local_position().x, 0.0f);
    EXPECT_FLOAT_EQ(animal.transform().local_position().x, 0.0f) << "no physics steps run at scale 0";

    engine.time().time_scale = 1;
    frames(5, 0.05f);  // 0.25 s: twelve 0.02 s physics steps, 0.24 s
    EXPECT_NEAR(car.transform().local_position().x, 0.25f, 1e-4f);
    EXPECT_NEAR(animal.transform().local_position().x, 0.24f, 1e-4f);

    phys.set_enabled(false);
    frames(2, 0.05f);
    EXPECT_NEAR(animal.transform().local_position().x, 0.24f, 1e-4f) << "a disabled animator stands";
    // The HUD and the car are left; the disabled animator is not counted, though its object still
    // exists.
    EXPECT_EQ(system.live_count(), 2u);
}

TEST_F(AnimatorTest, LayersRunSideBySideAndKeepSwallowsARepeat) {
    // Two panels, each in or out on its own layer of one animator, as an interface has them.
    GameObject& ui = w.create("UI");
    GameObject& main = w.create("Main", &ui.transform());
    GameObject& cars = w.create("Cars", &ui.transform());
    cars.set_active(false);
    // Adds a two-state panel to the current layer. The path doubles as the prefix of state and
    // clip names, giving "MainOn" and "MainOff" for "Main".
    auto panel = [](AnimatorController& c, const char* path, const char* in, const char* out, bool shown) {
        std::string p(path);
        ClipPtr on = AnimationClip(p + "On").active(path, {{0, true}}).build();
        ClipPtr off = AnimationClip(p + "Off").active(path, {{0, false}}).build();
        // The order of adding matters: the first state is the one the layer starts in, so a panel
        // shown at the start adds its On state first.
        if (shown)
            c.state(p + "On", on).state(p + "Off", off);
        else
            c.state(p + "Off", off).state(p + "On", on);
        // The keep entries take a trigger that asks for the state the panel is already in and
        // leave it there. Without them such a trigger would stay set and fire after the next
        // change.
        c.on(p + "Off", in, p + "On").on(p + "On", out, p + "Off").keep(p + "On", in).keep(p + "Off", out);
    };
    AnimatorController c;
    panel(c, "Main", "AllIn", "AllOut", true);
    // States added from here on belong to the new layer, so this must stand between the two
    // panels.
    c.layer("Cars");
    panel(c, "Cars", "CarsIn", "CarsOut", false);
    Animator& a = ui.add_component<Animator>(c.build());
    frames(1);
    EXPECT_EQ(a.current_state(0), "MainOn");
    EXPECT_EQ(a.current_state(1), "CarsOff");

    a.set_trigger("AllOut");
    a.set_trigger("CarsIn");  // same step, other layer: both move
    frames(1);
    EXPECT_FALSE(main.active_self());
    EXPECT_TRUE(cars.active_self());
    EXPECT_TRUE(a.is_in("CarsOn"));

    // A panel already out is not sent out again later: the repeat is swallowed, not kept.
    a.set_trigger("AllOut");
    frames(1);
    EXPECT_FALSE(a.is_trigger_set("AllOut"));
    a.set_trigger("AllIn");
    // The first step brings Main in; the second would send it out again if the repeated AllOut
    // were still waiting.
    frames(2);
    EXPECT_TRUE(main.active_self()) << "in, and staying in";
    EXPECT_TRUE(cars.active_self()) << "the other layer did not move";
}

TEST_F(AnimatorTest, FromCurrentTracksStartWhereTheTargetIs) {
    GameObject& rig = w.create("Rig");
    GameObject& cam = w.create("Cam", &rig.transform());
    ClipPtr go = AnimationClip("Go")
                     .position("Cam", {{0, {0, 0, 0}}, {1, {10, 0, 0}}})
                     .from_current()
                     .rotation("Cam", {{0, {0, 0, 0}}, {1, {0, -170, 0}}})
                     .from_current()
                     .build();
    Animator& a = rig.add_component<Animator>(AnimatorController().state("Rest").state("Go", go).any("Go", "Go").build());
    frames(1);
    // Posed before the trigger is set, because the tracks pick up their starting values when the
    // state is entered.
    cam.transform().set_local_pose({4, 2, 0}, Quat::euler(0, 170, 0));
    a.set_trigger("Go");
    // A step of zero length makes the transition without advancing the clip, so the pose seen is
    // the one at clip time 0.
    frames(1, 0.0f);  // entered: nothing jumps
    EXPECT_NEAR(cam.transform().local_position().x, 4, 1e-4f);
    EXPECT_NEAR(cam.transform().local_position().y, 2, 1e-4f);
    frames(5);  // half way
    // Runs from the captured 4 to the last key at 10, so half way is 7; y likewise goes from 2 to
    // 0. From the written first key, x would be 5.
    EXPECT_NEAR(cam.transform().local_position().x, 7, 1e-3f);
    EXPECT_NEAR(cam.transform().local_position().y, 1, 1e-3f);
    // 170 to -170 the short way: through 180, not back through 0.
    EXPECT_NEAR(std::fabs(signed_yaw(cam.transform().local_euler_angles().y)), 180, 0.5f);
    frames(10);
    EXPECT_NEAR(cam.transform().local_position().x, 10, 1e-3f);
}

TEST_F(AnimatorTest, RootMotionCarriesTheObjectAlongItsOwnAxesFromWhereItStands) {
    // Has no track on the root itself, so it leaves the object's own position alone.
    ClipPtr idle = AnimationClip("Idle").position("Legs", {{0, {0, 0, 0}}}).build();
    ClipPtr step = AnimationClip("Step").position("", {{0, {0, 0, 0}}, {0.5f, {0, 0, 1}}}).build();
    ClipPtr pace = AnimationClip("Pace").loop().position("", {{0, {0, 0, 0}}, {1, {0, 0, 2}}}).build();
    ControllerPtr ctl = AnimatorController()
                            .state("Idle", idle)
                            .state("Step", step)
                            .state("Pace", pace)
                            .on("Idle", "Move", "Step")
                            .after("Step", "Idle")
                            .any("Run", "Pace")
                            .build();
    GameObject& animal = w.create("Animal");
    w.create("Legs", &animal.transform());
    // Turned by 90 degrees, the clip's forward z becomes the parent's +x, which is how the checks
    // tell local travel from a plain write of the keys.
    animal.transform().set_local_pose({5, 0, 3}, Quat::euler(0, 90, 0));  // facing +x
    Animator& a = animal.add_component<Animator>(ctl);
    a.apply_root_motion = true;

    frames(3);
    EXPECT_EQ(animal.transform().local_position(), (Vec3{5, 0, 3})) << "idle stands where it was put";
    a.set_trigger("Move");
    frames(10);  // the step, then back to idle
    // The step adds one unit to the starting x of 5. Going back to Idle after it must not undo the
    // move.
    EXPECT_NEAR(animal.transform().local_position().x, 6.0f, 1e-4f);
    EXPECT_NEAR(animal.transform().local_position().z, 3.0f, 1e-4f);
    // Turned round by code, the next step goes the other way from the new place.
    animal.transform().set_local_rotation(Quat::euler(0, -90, 0));
    a.set_trigger("Move");
    frames(10);
    EXPECT_NEAR(animal.transform().local_position().x, 5.0f, 1e-4f);

    // A looping clip adds its whole travel for every loop, wraps within one step included.
    animal.transform().set_local_pose({0, 0, 0}, Quat{});
    a.set_trigger("Run");
    frames(1, 0.25f);  // the transition, and the first 0.25 s
    frames(7, 0.3f);   // on to 2.35 s of a 1 s loop, crossing its end inside steps
    // Two units per loop over 0.25 + 7 x 0.3 = 2.35 s make 4.7. Were the loop ends at 1 s and 2 s
    // not counted, z would be just 0.7, the travel within the third pass.
    EXPECT_NEAR(animal.transform().local_position().z, 2.0f * 2.35f, 1e-3f);
}

}  // namespace
}  // namespace qv
