// The player's car in a real run: the throttle law, where steering comes from in each
// input mode, the release pitch, walls, the road range, the bike's wheelie, the engine's
// pitch redraw and the rev sound. The car templates give car 3 maxXR 4 and car 5 is the bike.
#include <cmath>

#include "run_test_fixture.h"

namespace qv::test {
namespace {

float signed_angle(float degrees) { return degrees > 180 ? degrees - 360 : degrees; }

class CarTest : public RunTest {
protected:
    float pitch_of(const Ref<GameObject>& o) { return signed_angle(o->transform().euler_angles().x); }
};

// [SECTION] Throttle and steering

TEST_F(CarTest, SteeringIsIgnoredAtWalkingPace) {
    ASSERT_NO_FATAL_FAILURE(start_run(3));
    immortal();
    key(Key::kLeft, true);
    for (int i = 0; i < 30; ++i) {
        frame();
        ASSERT_EQ(car().turn_value(), 0.0f);
        ASSERT_EQ(car_pos().x, 0.0f);
    }
    // Up to speed while steering, then a hard stop with the key still held.
    key(Key::kUp, true);
    run_for(0.5);
    ASSERT_GT(car().fwd_speed(), 1.0f);
    ASSERT_LT(car().turn_value(), -1.0f);
    ASSERT_LT(car().late_turn(), -0.5f);
    key(Key::kUp, false);
    car().deceleration = 300;
    int slow_frames = 0;
    for (int i = 0; i < 40; ++i) {
        float late_before = car().late_turn();
        float x_before = car_pos().x;
        frame();
        if (car().fwd_speed() > 1) continue;
        ++slow_frames;
        EXPECT_EQ(car().turn_value(), 0.0f) << "frame " << i;
        const float dt = scaled();
        EXPECT_FLOAT_EQ(car().late_turn(), blend(late_before, 0.0f, 5 * dt)) << "frame " << i;
        // The car still drifts sideways on what is left of the lateral speed.
        EXPECT_NEAR(car_pos().x - x_before, car().late_turn() * dt * 0.2f, 1e-5f);
    }
    EXPECT_GE(slow_frames, 35);
}

TEST_F(CarTest, ReleasePitchDipsJustUnderTwiceMaxXRThenLevels) {
    ASSERT_NO_FATAL_FAILURE(start_run(3));
    immortal();
    ASSERT_EQ(car().maxXR, 4.0f);
    // So strong that one frame reaches top speed, where the release law is stated.
    car().acceleration = 1e5f;
    key(Key::kUp, true);
    run_for(0.1);
    ASSERT_EQ(car().fwd_speed(), car().speed);
    EXPECT_EQ(car().pitch_target(), -4.0f);

    key(Key::kUp, false);
    frame();
    const float fwd = car().fwd_speed();
    EXPECT_FLOAT_EQ(fwd, car().speed - scaled() * car().deceleration);
    const float dip = car().pitch_target();
    EXPECT_FLOAT_EQ(dip, 2 * 4.0f * fwd / car().speed);
    EXPECT_LT(dip, 8.0f);
    EXPECT_GT(dip, 7.8f);

    // Held while the car keeps slowing, back to level 0.5 s after the release.
    const double released_at = time().time;
    while (time().time + kFrame < released_at + 0.5 - 1e-4) {
        frame();
        ASSERT_EQ(car().pitch_target(), dip) << "at " << time().time - released_at;
    }
    run_for(2 * kFrame);
    EXPECT_EQ(car().pitch_target(), 0.0f);
}

TEST_F(CarTest, HoldingAgainstAWallConvergesOnHalfSpeedWithALevelBody) {
    // Car 7 is wide enough for its sides to reach the side walls at the edge of the road.
    ASSERT_NO_FATAL_FAILURE(start_run(7));
    immortal();
    const float speed = car().speed;
    key(Key::kUp, true);
    run_for(3);
    ASSERT_GT(car().fwd_speed(), 0.6f * speed);
    ASSERT_FALSE(car().CollidingWithWall);

    key(Key::kRight, true);
    int touching = 0;
    float last = 0;
    for (int i = 0; i < 360; ++i) {
        frame();
        if (!car().CollidingWithWall) continue;
        if (touching++ == 0) {
            ParticleSystem* sparks = FxManager::fxMan->wallFire.get();
            ASSERT_NE(sparks, nullptr);
            EXPECT_TRUE(sparks->emission_enabled());
            // Placed at the wall's side when the touch began; it has ridden with the car since.
            EXPECT_NEAR(sparks->transform().position().x, 3.1f, 0.15f);
        }
        EXPECT_EQ(car().body->transform().local_rotation(), Quat{}) << "frame " << i;
        if (touching > 1) {
            EXPECT_LE(car().fwd_speed(), last + 1e-4f) << "frame " << i;
        }
        last = car().fwd_speed();
    }
    ASSERT_GT(touching, 200);
    EXPECT_NEAR(car().fwd_speed(), 0.5f * speed, 0.05f);

    // Off the wall the sparks stop and the car pulls away again.
    key(Key::kRight, false);
    key(Key::kLeft, true);
    run_for(1);
    EXPECT_FALSE(car().CollidingWithWall);
    EXPECT_FALSE(FxManager::fxMan->wallFire->emission_enabled());
    EXPECT_GT(car().fwd_speed(), 0.5f * speed + 1);
}

TEST_F(CarTest, RootIsClampedToTheRoadRangeBeforeEachMove) {
    ASSERT_NO_FATAL_FAILURE(start_run(3));
    immortal();
    struct Case {
        float range;
        Key steer;
    } cases[] = {{2.5f, Key::kRight}, {2.5f, Key::kLeft}, {0.0f, Key::kRight}, {1.0f, Key::kLeft}};
    key(Key::kUp, true);
    run_for(0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "roadRange " << c.range
                                        << (c.steer == Key::kLeft ? " left" : " right"));
        car().roadRange = c.range;
        key(c.steer, true);
        float side = c.steer == Key::kLeft ? -1.0f : 1.0f;
        for (int i = 0; i < 200; ++i) {
            Vec3 before = car_pos();
            frame();
            const float dt = scaled();
            Vec3 p = car_pos();
            // The frame's move starts from the clamped place.
            float clamped_x = p.x - car().late_turn() * dt * 0.2f;
            ASSERT_LE(std::fabs(clamped_x), c.range + 1e-5f) << "frame " << i;
            EXPECT_EQ(p.y, before.y);
            EXPECT_NEAR(p.z - before.z, car().fwd_speed() * dt * 0.2f, 1e-4f);
        }
        EXPECT_NEAR(car_pos().x - car().late_turn() * scaled() * 0.2f, side * c.range, 1e-5f);
        key(c.steer, false);
    }
}

// Which keys and hold buttons drive and steer, in keyboard mode and in touch mode.
TEST_F(CarTest, ThrottleAndSteeringSourcesFollowTheInputMode) {
    ASSERT_NO_FATAL_FAILURE(start_run(3));
    immortal();
    enum Btn { kNoBtn = 0, kLeftBtn = 1, kRightBtn = 2, kRunBtn = 4 };
    struct Case {
        bool editor;
        std::vector<Key> keys;
        int buttons;
        bool drives;
        int steer;  // -1 left, 0 none, +1 right
    } cases[] = {
        // Keyboard mode: W or Up drive, A and D steer; arrows and buttons do not steer.
        {true, {Key::kW}, kNoBtn, true, 0},
        {true, {Key::kUp}, kNoBtn, true, 0},
        {true, {}, kRunBtn, false, 0},
        {true, {Key::kUp, Key::kA}, kNoBtn, true, -1},
        {true, {Key::kUp, Key::kD}, kNoBtn, true, +1},
        {true, {Key::kUp, Key::kA, Key::kD}, kNoBtn, true, -1},
        {true, {Key::kUp, Key::kLeft}, kNoBtn, true, 0},
        {true, {Key::kUp, Key::kRight}, kNoBtn, true, 0},
        {true, {Key::kUp}, kLeftBtn, true, 0},
        {true, {Key::kUp}, kRightBtn, true, 0},
        // Touch mode: the run button or Up drive; buttons and arrows steer; W, A, D do nothing.
        {false, {Key::kW}, kNoBtn, false, 0},
        {false, {Key::kUp}, kNoBtn, true, 0},
        {false, {}, kRunBtn, true, 0},
        {false, {Key::kUp, Key::kLeft}, kNoBtn, true, -1},
        {false, {Key::kUp, Key::kRight}, kNoBtn, true, +1},
        {false, {}, kRunBtn | kLeftBtn, true, -1},
        {false, {}, kRunBtn | kRightBtn, true, +1},
        {false, {Key::kUp, Key::kLeft, Key::kRight}, kNoBtn, true, -1},
        {false, {}, kRunBtn | kLeftBtn | kRightBtn, true, -1},
        {false, {Key::kUp, Key::kLeft}, kRightBtn, true, -1},
        {false, {Key::kUp, Key::kA}, kNoBtn, true, 0},
        {false, {Key::kUp, Key::kD}, kNoBtn, true, 0},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(testing::Message() << "case " << n << (c.editor ? " keyboard mode" : " touch mode"));
        // Start each case rolling straight in the middle of the road, clear of the walls,
        // so steering can show and no wall halves the speed.
        car().IsEditor = c.editor;
        Vec3 p = car().transform().position();
        car().transform().set_position({0, p.y, p.z});
        key(Key::kUp, true);
        run_for(0.3);
        key(Key::kUp, false);
        frame();
        ASSERT_GT(car().fwd_speed(), 2.0f);
        ASSERT_LT(std::fabs(car().turn_value()), 0.5f);

        for (Key k : c.keys) key(k, true);
        hud().left->pressed = c.buttons & kLeftBtn;
        hud().right->pressed = c.buttons & kRightBtn;
        hud().run->pressed = c.buttons & kRunBtn;
        float fwd_before = car().fwd_speed();
        run_for(0.4);
        EXPECT_EQ(car().run, c.drives);
        if (c.drives)
            EXPECT_GT(car().fwd_speed(), fwd_before);
        else
            EXPECT_LT(car().fwd_speed(), fwd_before);
        float turn = car().turn_value();
        if (c.steer < 0) {
            EXPECT_LT(turn, -0.5f * car().turnSpeed);
        } else if (c.steer > 0) {
            EXPECT_GT(turn, 0.5f * car().turnSpeed);
        } else {
            EXPECT_LT(std::fabs(turn), 0.5f);
        }

        for (Key k : c.keys) key(k, false);
        hud().left->pressed = hud().right->pressed = hud().run->pressed = false;
        // Straighten out: throttle only, neither side.
        car().IsEditor = false;
        key(Key::kUp, true);
        run_for(0.5);
    }
}

// [SECTION] Posing

TEST_F(CarTest, BikeRearsUpAboveHalfSpeedWhateverTheThrottle) {
    ASSERT_NO_FATAL_FAILURE(start_run(5));
    immortal();
    ASSERT_TRUE(car().IsBike);
    ASSERT_TRUE(car().wheels);
    const float half = 0.5f * car().speed;
    key(Key::kUp, true);
    // Below half speed the bike stays level: the wheelie rule overrides the throttle pitch.
    while (car().fwd_speed() < half - 1) {
        frame();
        ASSERT_NEAR(pitch_of(car().body), 0.0f, 1e-3f) << "fwd " << car().fwd_speed();
    }
    while (car().fwd_speed() < half + 8) frame();
    run_for(1.5);
    EXPECT_NEAR(pitch_of(car().body), -40.0f, 1.0f);
    EXPECT_EQ(car().wheels->transform().local_rotation(), Quat{});

    // Coasting above half speed it stays up; below, it comes down.
    key(Key::kUp, false);
    while (car().fwd_speed() > half + 1) {
        frame();
        ASSERT_NEAR(pitch_of(car().body), -40.0f, 1.0f) << "fwd " << car().fwd_speed();
    }
    while (car().fwd_speed() > half - 1) frame();
    run_for(2);
    EXPECT_NEAR(pitch_of(car().body), 0.0f, 0.5f);
    EXPECT_EQ(car().wheels->transform().local_rotation(), Quat{});
}

// [SECTION] Engine sound

TEST_F(CarTest, ChangeMaxPitchRedrawsOnlyValuesBelowThree) {
    // A template's own 3 first; then values set on the running car, one case every 10 s.
    float saved = 0;
    ASSERT_NO_FATAL_FAILURE(start_run(kBootCar, {}, [&] {
        CarController* t = maker().realCars[kBootCar]->get_component<CarController>();
        saved = t->max_engine_pitch;
        t->max_engine_pitch = 3;
    }));
    maker().realCars[kBootCar]->get_component<CarController>()->max_engine_pitch = saved;
    ASSERT_EQ(car().max_engine_pitch, 3.0f);
    run_for(4.9, 0.1);
    EXPECT_EQ(car().max_engine_pitch, 3.0f) << "before the first 5 s";

    struct Case {
        float pitch;
        bool redrawn;
    } cases[] = {{3.0f, false}, {4.5f, false}, {2.99f, true}, {0.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "max_engine_pitch " << c.pitch);
        car().max_engine_pitch = c.pitch;
        float draws[2];
        for (float& d : draws) {
            run_for(5, 0.1);
            d = car().max_engine_pitch;
            if (c.redrawn) {
                EXPECT_GE(d, 1.8f);
                EXPECT_LE(d, 2.2f);
            } else {
                EXPECT_EQ(d, c.pitch);
            }
        }
        if (c.redrawn) {
            EXPECT_NE(draws[0], draws[1]) << "a fresh draw every 5 s";
        }
    }
}

TEST_F(CarTest, RevSoundOnlyOnThePressFrameBelowTen) {
    ASSERT_NO_FATAL_FAILURE(start_run(3));
    immortal();
    auto revs = [&] { return trace_lines({"\"ev\":\"sound\"", "\"clip\":\"rev"}); };
    ASSERT_TRUE(revs().empty());

    key(Key::kUp, true);
    frame();
    auto first = revs();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(frame_of(first[0]), frame_count());
    run_for(1.2);
    EXPECT_EQ(revs().size(), 1u) << "held, no more revs";
    ASSERT_GE(car().fwd_speed(), 11.0f);

    // A press at 10 or more is silent.
    key(Key::kUp, false);
    frame();
    ASSERT_GE(car().fwd_speed(), 10.0f);
    key(Key::kUp, true);
    frame();
    EXPECT_EQ(revs().size(), 1u);

    // Coast below 10 and press again: one more rev, on that frame.
    key(Key::kUp, false);
    while (car().fwd_speed() >= 10) frame();
    key(Key::kUp, true);
    frame();
    auto all = revs();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(frame_of(all[1]), frame_count());
}

}  // namespace
}  // namespace qv::test
