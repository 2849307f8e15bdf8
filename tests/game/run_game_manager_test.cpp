// The run manager in a real run: time-scale easing and slow motion, the milestone heroes,
// the back key, game over with its pulses and drive time, and the best-distance marker.
// The death is not built yet, so tests call GameIsOver and SlowMo as the death will.
#include <cmath>

#include "platform/render/blur_effect.h"
#include "run_test_fixture.h"

namespace qv::test {
namespace {

class GameManagerTest : public RunTest {
protected:
    // Puts the car just past displayed distance `d`.
    void teleport_to_distance(float d) {
        Vec3 p = car_pos();
        car().transform().set_position({p.x, p.y, 7.5f + 5 * d});
    }
    bool blurred() {
        auto* b = rig().cams[size_t(rig().camId)]->get_component_in_children<BlurEffect>(true);
        return b && b->enabled();
    }
};

// [SECTION] Time scale

TEST_F(GameManagerTest, TimeScaleEasesToSlowMotionWhichEndsAfterScaledSeconds) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    run_for(0.1);
    ASSERT_EQ(time().time_scale, 1.0f);
    const float easing = gm().timeScaleEasing;

    gm().SlowMo(0.1f, 3);
    EXPECT_EQ(gm().target_time_scale(), 0.1f);
    EXPECT_FLOAT_EQ(time().fixed_delta_time, 0.002f);
    EXPECT_EQ(time().time_scale, 1.0f) << "eased, not set";

    // Down by at most one scaled frame time per frame, until 0.3 scaled seconds are over.
    double scaled_elapsed = 0;
    float last_delta = 0;
    for (int i = 0; i < 300 && gm().target_time_scale() != 1; ++i) {
        float before = time().time_scale;
        frame();
        last_delta = time().delta;
        EXPECT_FLOAT_EQ(last_delta, float(kFrame) * before);
        scaled_elapsed += last_delta;
        EXPECT_FLOAT_EQ(time().time_scale, before - last_delta * easing) << "frame " << i;
    }
    ASSERT_EQ(gm().target_time_scale(), 1.0f);
    EXPECT_GE(scaled_elapsed, 0.3 - 1e-4);
    EXPECT_LT(scaled_elapsed - last_delta, 0.3);
    EXPECT_FLOAT_EQ(time().fixed_delta_time, 0.02f);
    EXPECT_LT(time().time_scale, 0.8f);

    // Back up the same way, settling exactly on 1.
    for (int i = 0; i < 300 && time().time_scale < 1; ++i) {
        float before = time().time_scale;
        frame();
        EXPECT_FLOAT_EQ(time().time_scale, std::min(1.0f, before + float(kFrame) * before * easing));
    }
    run_for(0.2);
    EXPECT_EQ(time().time_scale, 1.0f);
}

// [SECTION] Milestone heroes

TEST_F(GameManagerTest, HeroIndexCyclesAcrossFlybys) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    ASSERT_EQ(gm().allHeroes.size(), 5u);
    EXPECT_EQ(gm().hero_id(), 0);
    EXPECT_FALSE(gm().hero_flying());
    const float speed = gm().heroSpeed;
    const int expected[] = {1, 2, 3, 4, 0, 1};
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(testing::Message() << "flyby " << n + 1);
        teleport_to_distance(100.0f * float(n + 1) + 0.5f);
        const Vec3 car_at = car_pos();
        frame();
        ASSERT_TRUE(gm().hero_flying());
        const int id = expected[n];
        EXPECT_EQ(gm().hero_id(), id);
        auto lines = trace_lines({"\"ev\":\"hero\""});
        ASSERT_EQ(lines.size(), size_t(n + 1));
        EXPECT_NE(lines.back().find("\"id\":" + std::to_string(id)), std::string::npos) << lines.back();

        // It starts 10 behind and 2.5 above the car, with its one model shown.
        Vec3 h = gm().hero->transform().position();
        EXPECT_NEAR(h.x, car_at.x, 1e-4f);
        EXPECT_NEAR(h.y, car_at.y + 2.5f, 1e-4f);
        EXPECT_GE(h.z, car_at.z - 10 - 1e-3f);
        EXPECT_LE(h.z, car_at.z - 10 + speed * float(kFrame) + 1e-3f);
        EXPECT_TRUE(gm().hero->active_self());
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(gm().allHeroes[i]->active_self(), int(i) == id) << i;

        // The fifth model spins on a level container; the others roll the container.
        Transform& box = gm().hero->transform();
        Transform& model = gm().allHeroes[4]->transform();
        for (int f = 0; f < 5; ++f) {
            Quat box_before = box.rotation(), model_before = model.rotation();
            frame();
            const float dt = scaled();
            if (id == 4) {
                EXPECT_EQ(box.rotation(), Quat{});
                EXPECT_NEAR(angle_between(model_before, model.rotation()), 15 * speed * dt, 0.1f);
            } else {
                EXPECT_NEAR(angle_between(box_before, box.rotation()), 5 * speed * dt, 0.1f);
            }
        }
        // Done once more than 20 ahead of the car: the model hides, the container stays.
        for (int f = 0; f < 400 && gm().hero_flying(); ++f) frame();
        ASSERT_FALSE(gm().hero_flying());
        EXPECT_GT(gm().hero->transform().position().z - car_pos().z, 20.0f);
        EXPECT_LT(gm().hero->transform().position().z - car_pos().z, 20.0f + speed * float(kFrame) + 1e-3f);
        EXPECT_FALSE(gm().allHeroes[size_t(id)]->active_self());
        EXPECT_TRUE(gm().hero->active_self());
    }
}

TEST_F(GameManagerTest, MilestoneDuringAFlybyPassesWithoutAHero) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    const float speed = gm().heroSpeed;
    teleport_to_distance(100.5f);
    frame();
    ASSERT_TRUE(gm().hero_flying());
    ASSERT_EQ(gm().hero_id(), 1);

    // The next milestone while the hero is still behind the car: nothing new.
    teleport_to_distance(200.5f);
    run_for(0.1);
    EXPECT_TRUE(gm().hero_flying());
    EXPECT_EQ(gm().hero_id(), 1);
    EXPECT_EQ(trace_lines({"\"ev\":\"hero\""}).size(), 1u);
    EXPECT_TRUE(gm().allHeroes[1]->active_self());

    // Let the hero finish in one frame: milestone 200 is spent, 300 shows the next hero.
    gm().heroSpeed = 1e5f;
    frame();
    ASSERT_FALSE(gm().hero_flying());
    gm().heroSpeed = speed;
    run_for(0.2);
    EXPECT_FALSE(gm().hero_flying());
    EXPECT_EQ(trace_lines({"\"ev\":\"hero\""}).size(), 1u);
    teleport_to_distance(300.5f);
    frame();
    EXPECT_TRUE(gm().hero_flying());
    EXPECT_EQ(gm().hero_id(), 2);
    EXPECT_EQ(trace_lines({"\"ev\":\"hero\""}).size(), 2u);
}

// [SECTION] Back key and game over

TEST_F(GameManagerTest, BackKeyPausesAndResumes) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    run_for(0.2);
    key(Key::kEscape, true);
    frame();
    EXPECT_TRUE(gm().IsPaused);
    EXPECT_EQ(time().time_scale, 0.0f);
    EXPECT_TRUE(blurred());
    EXPECT_EQ(trace_lines({"\"ev\":\"pause\""}).size(), 1u);

    // Paused, nothing moves and nothing eases the time scale back.
    key(Key::kEscape, false);
    key(Key::kUp, true);
    Vec3 p = car_pos();
    run_for(0.5);
    EXPECT_EQ(time().time_scale, 0.0f);
    EXPECT_EQ(car_pos(), p);

    key(Key::kEscape, true);
    frame();
    EXPECT_FALSE(gm().IsPaused);
    EXPECT_EQ(time().time_scale, 1.0f);
    EXPECT_FALSE(blurred());
    EXPECT_EQ(trace_lines({"\"ev\":\"resume\""}).size(), 1u);
    EXPECT_EQ(trace_lines({"\"ev\":\"sound\"", "\"clip\":\"click\"", "\"obj\":\"PlayerMaker\""}).size(), 1u);
}

TEST_F(GameManagerTest, BackKeyDoesNothingAfterGameOverWhileTheWidgetsPulse) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    run_for(0.2);
    gm().GameIsOver();
    ASSERT_TRUE(gm().GameOver);
    float df = 0;
    for (int press = 0; press < 3; ++press) {
        key(Key::kEscape, true);
        frame();
        df += 10 * scaled();
        key(Key::kEscape, false);
        frame();
        df += 10 * scaled();
        EXPECT_FALSE(gm().IsPaused);
        EXPECT_EQ(time().time_scale, 1.0f);
    }
    EXPECT_TRUE(trace_lines({"\"ev\":\"pause\""}).empty());
    EXPECT_TRUE(trace_lines({"\"ev\":\"resume\""}).empty());

    for (int f = 0; f < 20; ++f) {
        frame();
        df += 10 * scaled();
        const float s = std::sin(df);
        EXPECT_NEAR(gm().doubler->transform().local_scale().x, 1.2f + 0.15f * s, 1e-4f);
        EXPECT_NEAR(gm().newBest->transform().local_scale().y, 1.2f + 0.15f * (s - 0.5f), 1e-4f);
        Quat r = gm().shareImage->transform().local_rotation();
        EXPECT_NEAR(angle_between(r, Quat::euler(0, 0, 10 * s)), 0.0f, 0.1f);
    }
}

TEST_F(GameManagerTest, GameOverAddsWholeScaledSecondsToTotalDriveTime) {
    struct Case {
        double seconds;
        int added;
    } cases[] = {{59.9, 59}, {0.9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s");
        ASSERT_NO_FATAL_FAILURE(start_run(kBootCar, {{"TotalDriveTime", 100}}));
        immortal();  // a crossing car may run into the waiting car, which ends the run too
        while (time().time_since_level_load() + 0.1 < c.seconds) frame(0.1);
        frame(c.seconds - time().time_since_level_load());
        ASSERT_NEAR(time().time_since_level_load(), c.seconds, 1e-3);
        gm().GameIsOver();
        EXPECT_EQ(Prefs::current()->get_int("TotalDriveTime"), 100 + c.added);
    }
}

// [SECTION] Best-distance marker

TEST_F(GameManagerTest, BestMarkerStandsJustPastTheOldBest) {
    struct Case {
        int longest;  // -1: no key
        float z;
    } cases[] = {{-1, -50}, {0, -50}, {1, 17}, {20, 112}};  // -50: where the scene puts it
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "longestDist " << c.longest);
        std::vector<std::pair<std::string, int32_t>> prefs;
        if (c.longest >= 0) prefs.emplace_back("longestDist", c.longest);
        ASSERT_NO_FATAL_FAILURE(start_run(kBootCar, prefs));
        Vec3 p = gm().bestScore->transform().position();
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, c.z);
    }
}

}  // namespace
}  // namespace qv::test
