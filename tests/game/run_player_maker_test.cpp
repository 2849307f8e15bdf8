// The scene loader: one load per cover of the overlay, HideLoading only after a load, and
// the chosen car's template driving the run.
#include "platform/core/scheduler.h"
#include "run_test_fixture.h"
#include "scenes/art/car_art.h"

namespace qv::test {
namespace {

// Asks the scene loader for scenes and reads back from the trace when the overlay came, which
// scene was loaded and when the overlay left. Each test begins with start_run, which loads scene 2
// itself after setting the trace mark, so that load is already in the counts and a second run
// shows up as two lines. A request made under a cover is ignored, so a test that needs its own
// request honoured first waits until is_loading() is false.
class PlayerMakerTest : public RunTest {
protected:
    std::vector<std::string> scene_lines(int index) {
        std::string idx = "\"index\":" + std::to_string(index);
        return trace_lines({"\"ev\":\"scene\"", idx.c_str()});
    }
    std::vector<std::string> overlay(const char* trigger) {
        std::string name = std::string("\"name\":\"") + trigger + "\"";
        return trace_lines({"\"ev\":\"trigger\"", "LoadingCanvas", name.c_str()});
    }
    static double time_of(const std::string& line) {
        // The value begins four characters on, past the quoted key and its colon; -1 marks a line
        // without a time.
        auto at = line.find("\"t\":");
        return at == std::string::npos ? -1 : std::stod(line.substr(at + 4));
    }
};

TEST_F(PlayerMakerTest, SecondLoadWithinTheCoverTimeIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    run_for(0.3);
    ASSERT_FALSE(maker().is_loading());
    ASSERT_EQ(overlay("LoadingIn").size(), 1u);  // this run's own load
    ASSERT_EQ(scene_lines(2).size(), 1u);

    const double asked_at = time().time;
    maker().LoadScene(2);
    EXPECT_TRUE(maker().is_loading());
    EXPECT_EQ(overlay("LoadingIn").size(), 2u);
    run_for(0.1);
    // This is 0.1 s into a cover of 0.25 s, so neither request, for another scene or for the same
    // one, may bring a second LoadingIn.
    maker().LoadScene(1);
    maker().LoadScene(2);
    EXPECT_EQ(maker().sceneToLoad, 2);
    EXPECT_EQ(overlay("LoadingIn").size(), 2u);

    run_for(0.5);
    auto runs = scene_lines(2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(scene_lines(1).empty());
    // The load is due in the first frame at or after 0.25 s, so between 0.25 and about 0.267 s;
    // 1e-4 allows for rounding.
    EXPECT_GE(time_of(runs[1]) - asked_at, 0.25 - 1e-4);
    EXPECT_LT(time_of(runs[1]) - asked_at, 0.25 + kFrame + 1e-4);
    // The new run hid the overlay again, which lifts the block.
    EXPECT_FALSE(maker().is_loading());
    EXPECT_EQ(overlay("LoadingOut").size(), 2u);
    maker().LoadScene(1);
    run_for(0.3);
    EXPECT_EQ(scene_lines(1).size(), 1u);
}

TEST_F(PlayerMakerTest, HideLoadingWithoutALoadChangesNothing) {
    // At start-up the menu calls HideLoading before any load: the overlay's first leave
    // comes only after the run it covered has loaded.
    ASSERT_NO_FATAL_FAILURE(start_run());
    // These loads ran while the suite's game started, before this test's trace mark, so the search
    // covers the whole trace; the first line of each list belongs to the start-up run.
    auto ins = trace_lines({"\"ev\":\"trigger\"", "\"name\":\"LoadingIn\""}, true);
    auto outs = trace_lines({"\"ev\":\"trigger\"", "\"name\":\"LoadingOut\""}, true);
    auto runs = trace_lines({"\"ev\":\"scene\"", "\"index\":2"}, true);
    ASSERT_FALSE(ins.empty());
    ASSERT_FALSE(outs.empty());
    ASSERT_FALSE(runs.empty());
    EXPECT_LT(frame_of(ins[0]), frame_of(runs[0]));
    EXPECT_GT(frame_of(outs[0]), frame_of(runs[0]));

    run_for(0.3);
    ASSERT_FALSE(maker().is_loading());
    // Leaves from the run's own load are already counted, so the check compares with this number
    // instead of zero.
    const size_t leaves = overlay("LoadingOut").size();
    maker().HideLoading();
    EXPECT_FALSE(scheduler().is_invoking(maker(), "HideLoadingNow"));
    run_for(0.5);
    EXPECT_EQ(overlay("LoadingOut").size(), leaves);
    EXPECT_FALSE(maker().is_loading());
}

TEST_F(PlayerMakerTest, SelectedCarDrivesItsTemplate) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    EXPECT_EQ(boot_selected_car(), kBootCar) << "--car sets the selected car";
    // Of these, 5 is the bike and 9 carries the bomb, so both flags are seen set and clear.
    for (int id : {0, 3, 5, 9}) {
        SCOPED_TRACE(testing::Message() << "car " << id);
        ASSERT_NO_FATAL_FAILURE(start_run(id));
        const CarTuning& tune = car_tuning(id);
        GameObject& tmpl = *maker().realCars[size_t(id)];
        EXPECT_NE(&car().game_object(), &tmpl) << "a copy drives, not the template";
        EXPECT_EQ(car().game_object().name(), tmpl.name());
        EXPECT_EQ(car().speed, tune.speed);
        EXPECT_EQ(car().turnSpeed, tune.turnSpeed);
        EXPECT_EQ(car().acceleration, tune.acceleration);
        EXPECT_EQ(car().deceleration, tune.deceleration);
        EXPECT_EQ(car().IsBike, id == 5);
        EXPECT_EQ(bool(car().bomb), id == 9);
        // Placed at the spawn point, keeping the template's rotation.
        EXPECT_EQ(car_pos(), gm().SpawnPos->transform().position());
        EXPECT_EQ(car().transform().rotation(), tmpl.transform().rotation());
        std::string dump = app().engine().dump_json();
        EXPECT_NE(dump.find("\"selectedCarId\":" + std::to_string(id)), std::string::npos);
    }
}

}  // namespace
}  // namespace qv::test
