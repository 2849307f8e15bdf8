// Delayed calls, routines, the fixed-step accumulator and scene loads.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/engine.h"

namespace qv {
namespace {

class Counter : public Behaviour {
public:
    int fired = 0, ticks = 0, fixed = 0;
    // Game time at each Fire, so a test can measure the gaps between calls.
    std::vector<double> at;
    void Fire() {
        ++fired;
        at.push_back(game_time().time);
    }
    void Tick() { ++ticks; }
    void fixed_update() override { ++fixed; }
};

// A request completed by hand. The routine waits on this very object, so it must outlive the wait.
struct Flag final : PendingRequest {
    bool ready = false;
    bool done() const override { return ready; }
};

class Sequencer : public Behaviour {
public:
    std::vector<int> steps;
    Flag* flag = nullptr;
    // A routine written as a state machine: each call does one step, stores in r.pc where to
    // resume, and returns what to wait for. A step that forgot to set r.pc would run again, and
    // locals do not survive from one step to the next.
    Wait Run(Routine& r) {
        switch (r.pc) {
            case 0: steps.push_back(0); r.pc = 1; return Wait::seconds_of(0.1f);
            case 1: steps.push_back(1); r.pc = 2; return Wait::real_seconds(0.1f);
            // Dereferences flag, so a test must set it before the routine gets this far.
            case 2: steps.push_back(2); r.pc = 3; return Wait::until(*flag);
            case 3: steps.push_back(3); r.pc = 4; return Wait::end_of_frame();
            default: steps.push_back(4); return Wait::done();
        }
    }
};

class Scheduling : public ::testing::Test {
protected:
    Engine engine;
    World& w = engine.world();
    // Depends on w, which depends on engine, so the three must stay in this order.
    Counter& counter = w.create("C").add_component<Counter>();
    void frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) engine.step_frame(dt);
    }
};

TEST_F(Scheduling, DelayedCallFollowsScaledTimeAndStopsAtTimeScaleZero) {
    scheduler().invoke(&counter, &Counter::Fire, "Fire", 0.1f);
    engine.time().time_scale = 0;
    // Two seconds of real time pass, twenty times the delay, yet no scaled time does.
    frames(100);
    EXPECT_EQ(counter.fired, 0);
    engine.time().time_scale = 0.5f;
    // Each frame adds 0.01 s scaled: nine give 0.09, and the two after them pass the 0.1 mark at
    // 0.11.
    frames(9);  // 0.09 scaled
    EXPECT_EQ(counter.fired, 0);
    frames(2);
    EXPECT_EQ(counter.fired, 1);
    frames(50);
    EXPECT_EQ(counter.fired, 1);
}

TEST_F(Scheduling, CancelByNameRemovesOnlyThatName) {
    scheduler().invoke(&counter, &Counter::Fire, "Fire", 0.05f);
    scheduler().invoke(&counter, &Counter::Tick, "Tick", 0.05f);
    EXPECT_TRUE(scheduler().is_invoking(counter, "Fire"));
    scheduler().cancel_invoke(counter, "Fire");
    EXPECT_FALSE(scheduler().is_invoking(counter, "Fire"));
    // Covers 0.1 s, well past the 0.05 s at which both calls were due, so only the cancellation
    // can explain the missing Fire.
    frames(5);
    EXPECT_EQ(counter.fired, 0);
    EXPECT_EQ(counter.ticks, 1);
}

TEST_F(Scheduling, RepeatingCallRunsAfterDelayThenAtItsRate) {
    scheduler().invoke_repeating(&counter, &Counter::Fire, "Fire", 0.1f, 0.25f);
    frames(50);  // 1.0 s: at 0.1, 0.35, 0.6, 0.85
    ASSERT_EQ(counter.fired, 4);
    // Calls run only on frames, so one due at 0.35 waits for the next 0.02 s frame. The gap may
    // therefore be off by a frame, and the tolerance is just over that.
    EXPECT_NEAR(counter.at[1] - counter.at[0], 0.25, 0.021);
    scheduler().cancel_invoke(counter);
    frames(50);
    EXPECT_EQ(counter.fired, 4);
}

TEST_F(Scheduling, CallsEndWithTheirObjectButSurviveDeactivation) {
    scheduler().invoke(&counter, &Counter::Fire, "Fire", 0.05f);
    counter.game_object().set_active(false);
    frames(5);
    EXPECT_EQ(counter.fired, 1) << "a delayed call still runs on an inactive object";
    scheduler().invoke(&counter, &Counter::Fire, "Fire", 0.05f);
    w.destroy(counter.game_object());
    frames(5);
    // The counter is gone along with its object by now, so the check asks the scheduler and must
    // not read counter.fired.
    EXPECT_EQ(scheduler().pending_calls(), 0u);
}

TEST_F(Scheduling, RoutineWaitsSecondsRealSecondsRequestAndEndOfFrame) {
    Flag flag;
    auto& s = w.create("S").add_component<Sequencer>();
    s.flag = &flag;
    scheduler().start_routine(&s, &Sequencer::Run);
    EXPECT_EQ(s.steps, (std::vector<int>{0})) << "the first step runs at once";
    engine.time().time_scale = 0;
    frames(10);
    EXPECT_EQ(s.steps.size(), 1u) << "scaled wait holds at time scale 0";
    engine.time().time_scale = 1;
    // 0.12 s of scaled time completes the 0.1 s wait, and the routine moves on to its real-time
    // wait.
    frames(6);
    EXPECT_EQ(s.steps.size(), 2u);
    engine.time().time_scale = 0;
    frames(6);
    EXPECT_EQ(s.steps.size(), 3u) << "real-time wait ignores the time scale";
    // The routine now waits on the flag, and frames alone must not move it.
    frames(3);
    EXPECT_EQ(s.steps.size(), 3u);
    flag.ready = true;
    // One frame runs two steps: step 3 once the flag is done, then step 4 when the end of that
    // same frame is reached.
    frames(1);
    EXPECT_EQ(s.steps, (std::vector<int>{0, 1, 2, 3, 4})) << "end of frame resumes in the same frame";
    EXPECT_EQ(scheduler().running_routines(), 0u);
}

TEST_F(Scheduling, RoutineStopsWhenItsObjectIsDeactivated) {
    Flag flag;
    auto& s = w.create("S").add_component<Sequencer>();
    s.flag = &flag;
    scheduler().start_routine(&s, &Sequencer::Run);
    // Unlike a delayed call, which survives this, the routine is dropped at once, without a frame
    // in between.
    s.game_object().set_active(false);
    EXPECT_EQ(scheduler().running_routines(), 0u);
}

TEST_F(Scheduling, FixedStepAccumulatorAtBothStepLengths) {
    frames(1, 0.0f);  // fixed steps begin once the behaviour has started
    frames(50, 0.02f);
    EXPECT_EQ(counter.fixed, 50);
    counter.fixed = 0;
    // A 0.02 s frame now holds ten fixed steps, so ten frames give 100.
    engine.time().fixed_delta_time = 0.002f;
    frames(10, 0.02f);
    EXPECT_EQ(counter.fixed, 100);
    counter.fixed = 0;
    // The scaled frame is exactly one fixed step long, so slow motion still gives one step per
    // frame.
    engine.time().time_scale = 0.1f;  // slow motion: 0.002 scaled per frame
    frames(10, 0.02f);
    EXPECT_EQ(counter.fixed, 10);
    counter.fixed = 0;
    engine.time().time_scale = 0;
    frames(10, 0.02f);
    EXPECT_EQ(counter.fixed, 0);
}

TEST_F(Scheduling, FixedStepsAreCappedPerFrame) {
    frames(1, 0.0f);
    engine.time().maximum_delta_time = 0.1f;
    // The frame's delta is cut from 1 s to 0.1 s, which holds five fixed steps of 0.02 s instead
    // of fifty. This keeps a hitch from causing a burst of catch-up steps.
    frames(1, 1.0f);  // a one-second hitch
    EXPECT_EQ(counter.fixed, 5);
    EXPECT_NEAR(engine.time().delta, 0.1f, 1e-6);
}

TEST(SceneLoad, ReplacesSceneObjectsAtEndOfFrameAndKeepsSurvivors) {
    Engine engine;
    World& w = engine.world();
    int built_menu = 0;
    engine.register_scene(0, "Start", [](World& wr) {
        GameObject& keep = wr.create("Keeper");
        wr.dont_destroy_on_load(keep);
        wr.create("Temp", &keep.transform());
        wr.create("Gone");
    });
    engine.register_scene(1, "Menu", [&](World& wr) {
        ++built_menu;
        wr.create("MenuRoot");
    });
    engine.load_scene_now(0);
    EXPECT_NE(w.find("Gone"), nullptr);
    // Lets time pass after the first load, so the zero checked at the end can only come from the
    // second load resetting it.
    engine.step_frame(0.5f);
    // Only a request, unlike load_scene_now, which has built its scene by the time it returns.
    engine.load_scene(1);
    EXPECT_NE(w.find("Gone"), nullptr) << "a load waits for the end of the frame";
    engine.step_frame(0.02f);
    EXPECT_EQ(built_menu, 1);
    EXPECT_EQ(w.find("Gone"), nullptr);
    EXPECT_NE(w.find("Keeper"), nullptr);
    EXPECT_NE(w.find("Temp"), nullptr) << "children of a survivor survive";
    EXPECT_NE(w.find("MenuRoot"), nullptr);
    EXPECT_EQ(w.current_scene(), 1);
    EXPECT_NEAR(engine.time().time_since_level_load(), 0.0, 1e-6);
}

}  // namespace
}  // namespace qv
