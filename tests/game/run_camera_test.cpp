// The run camera rig: the stored view at the start, view changes stored only while the
// car lives, the cycling after the death and the short death view on draws 8 to 10.
// The car's death is not built yet: tests clear IsAlive and call Die as it will.
#include "platform/core/random.h"
#include "platform/render/camera.h"
#include "platform/ui/ui_system.h"
#include "run_test_fixture.h"

namespace qv::test {
namespace {

class CameraTest : public RunTest {
protected:
    int active_views() {
        int n = 0;
        for (auto& c : rig().cams) n += c->active_self();
        return n;
    }
    std::vector<std::string> camera_lines() { return trace_lines({"\"ev\":\"camera\""}); }
    void press(Key k) {
        key(k, true);
        frame();
        key(k, false);
        frame();
    }
    void tap(const char* control) {
        Vec2 c;
        ASSERT_TRUE(UiSystem::current().locate(control, c)) << control;
        touch_down(41, c);
        frame();
        touch_up(41);
        frame();
    }
};

TEST_F(CameraTest, RunStartsOnTheStoredViewAfterAMoment) {
    struct Case {
        int stored;  // -1: no key, a first run on a device
        int view;
    } cases[] = {{-1, 1}, {2, 2}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "CameraId " << c.stored);
        std::vector<std::pair<std::string, int32_t>> prefs;
        if (c.stored >= 0) prefs.emplace_back("CameraId", c.stored);
        ASSERT_NO_FATAL_FAILURE(start_run(kBootCar, prefs));
        ASSERT_EQ(rig().cams.size(), 4u);
        EXPECT_EQ(rig().camId, c.view);
        // Until 0.05 s have passed every view keeps the scene's state (all shown).
        frame();
        EXPECT_EQ(active_views(), 4);
        EXPECT_TRUE(camera_lines().empty());
        run_for(3 * kFrame);
        EXPECT_EQ(active_views(), 1);
        EXPECT_TRUE(rig().cams[size_t(c.view)]->active_self());
        auto lines = camera_lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("\"id\":" + std::to_string(c.view)), std::string::npos) << lines[0];
    }
}

TEST_F(CameraTest, ViewChoiceIsStoredOnlyWhileAlive) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    run_for(0.5);  // the loading cover has gone and lets pointers through
    ASSERT_EQ(rig().camId, 1);
    Prefs& prefs = *Prefs::current();
    EXPECT_FALSE(prefs.has_key("CameraId"));

    // The C key and the HUD's camera button change the view and store it.
    press(Key::kC);
    EXPECT_EQ(rig().camId, 2);
    EXPECT_EQ(prefs.get_int("CameraId", -1), 2);
    EXPECT_EQ(active_views(), 1);
    EXPECT_TRUE(rig().cams[2]->active_self());
    ASSERT_NO_FATAL_FAILURE(tap("camButton"));
    EXPECT_EQ(rig().camId, 3);
    EXPECT_EQ(prefs.get_int("CameraId", -1), 3);
    EXPECT_TRUE(rig().cams[3]->active_self());

    // Dead: changes wrap round the views and are no longer stored.
    car().IsAlive = false;
    press(Key::kC);
    EXPECT_EQ(rig().camId, 0);
    EXPECT_TRUE(rig().cams[0]->active_self());
    EXPECT_EQ(prefs.get_int("CameraId", -1), 3);

    // After the death the views cycle by themselves: first 6 s on, then every 5 s.
    rig().Die();
    run_for(5.9, 0.05);
    EXPECT_EQ(rig().camId, 0);
    run_for(0.2, 0.05);
    EXPECT_EQ(rig().camId, 1);
    run_for(4.8, 0.05);
    EXPECT_EQ(rig().camId, 1);
    run_for(0.2, 0.05);
    EXPECT_EQ(rig().camId, 2);
    EXPECT_EQ(prefs.get_int("CameraId", -1), 3);
    auto lines = camera_lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_NE(lines.back().find("\"id\":2"), std::string::npos);

    // The active view watches the wreck.
    Transform& view = rig().cams[2]->transform();
    Vec3 to_car = normalize(car_pos() - view.position());
    EXPECT_GT(dot(view.forward(), to_car), 0.999f);
}

TEST_F(CameraTest, DeathViewShowsForDrawsEightToTenOnly) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    run_for(0.1);
    ASSERT_TRUE(rig().deathCam);
    GameObject& death = rig().deathCam->game_object();
    ASSERT_FALSE(death.active_self());
    car().IsAlive = false;

    // A seed for each draw of the uniform integer 0 to 10.
    uint64_t seeds[11] = {};
    int found = 0;
    for (uint64_t s = 1; found < 11 && s < 10000; ++s) {
        int v = Random(s).range(0, 11);
        if (v >= 0 && v <= 10 && seeds[v] == 0) {
            seeds[v] = s;
            ++found;
        }
    }
    ASSERT_EQ(found, 11);

    int shown = 0;
    for (int draw = 0; draw <= 10; ++draw) {
        SCOPED_TRACE(testing::Message() << "draw " << draw);
        rng().reseed(seeds[draw]);
        rig().Die();
        const bool expect = draw >= 8;
        EXPECT_EQ(death.active_self(), expect);
        frame();
        const std::string dump = app().engine().dump_json();
        const bool drawn = dump.find("\"obj\":\"CameraRig/DeathCam\"") != std::string::npos;
        EXPECT_EQ(drawn, expect);
        shown += drawn;
        // For one second.
        run_for(0.9, 0.05);
        EXPECT_EQ(death.active_self(), expect);
        run_for(0.15, 0.05);
        EXPECT_FALSE(death.active_self());
    }
    EXPECT_EQ(shown, 3);
}

}  // namespace
}  // namespace qv::test
