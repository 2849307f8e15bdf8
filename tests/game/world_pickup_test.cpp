// Pickups: spin, a coin's pulse and magnet pull, a power box's spin-up on the car's
// touch and its reset when laid again.
#include <cmath>

#include "hazards/pickup.h"
#include "platform/physics/collider.h"
#include "run/game_manager.h"
#include "world_test_fixture.h"

namespace qv {
namespace {

// Supplies the run manager that pickups read through a static pointer, with its player and magnet
// flag, and builds coins or boxes on demand. Tests run frames or call the trigger handler
// directly, then compare position, scale, yaw or speed. A frame lasts 1/60 s, so it moves a pickup
// by a sixtieth of its speed.
class Pickups : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // A run manager that never runs its steps: only its fields are read.
        GameObject& g = w.create("GameManager");
        // Has to come before add_component, so that the manager is never attached to an active
        // object.
        g.set_active(false);
        gm = &g.add_component<GameManager>();
        gm->player = player;
        GameManager::gameMan = gm;
    }
    void TearDown() override {
        // Static, so it would otherwise carry this test's manager into the next test.
        GameManager::gameMan = nullptr;
        WorldTest::TearDown();
    }
    // Kind and speed are set before the batch ends; the speed given here is the one a box returns
    // to when enabled again.
    Pickup& make_pickup(bool is_coin, Vec3 pos, float rot_speed = 20) {
        w.begin_batch();
        GameObject& o = w.create(is_coin ? "Coin" : "Box");
        o.set_tag(is_coin ? "Coin" : "Pick");
        Pickup& p = o.add_component<Pickup>();
        p.IsCoin = is_coin;
        p.rotSpeed = rot_speed;
        w.end_batch();
        o.transform().set_position(pos);
        return p;
    }
    static float yaw(const Pickup& p) { return p.transform().euler_angles().y; }

    GameManager* gm = nullptr;
};

// The magnet looks at z alone: strictly less than 5 ahead is pulled, anything behind too.
TEST_F(Pickups, CoinMagnetPullsOnlyWithinFiveUnitsAhead) {
    struct Case {
        float ahead;
        float across;
        bool magnet;
        bool pulled;
    };
    // With the player at z = 100, a coin at 105 is exactly 5 ahead and stays, while one at 104.9
    // moves. The last case is 30 across but only 2 ahead, so it is pulled from far outside a 5
    // unit radius.
    const Case cases[] = {{5.0f, 0, true, false}, {4.9f, 0, true, true},   {6, 0, true, false},
                          {-3, 0, true, true},    {4.9f, 0, false, false}, {2, 30, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ahead " << c.ahead << " across " << c.across);
        move_player_z(100);
        gm->coinMagnet = c.magnet;
        Pickup& coin = make_pickup(true, {c.across, 0.8f, 100 + c.ahead});
        Vec3 before = coin.transform().position();
        frame();
        Vec3 after = coin.transform().position();
        Vec3 target = player->transform().position() + Vec3{0, 1, 0};
        if (c.pulled) {
            float step = length(before - after);
            // The pull is 25 units a second, about 0.417 a frame, and is capped at the distance
            // left to a point one unit above the player.
            EXPECT_NEAR(step, std::min(25.0f / 60.0f, length(before - target)), 1e-4f);
            EXPECT_LT(length(after - target), length(before - target));
        } else {
            EXPECT_EQ(after, before);
        }
        w.destroy(coin.game_object());
        frame();
    }
}

TEST_F(Pickups, MagnetNeverOvershootsThePlayer) {
    move_player_z(50);
    gm->coinMagnet = true;
    // About 0.12 from the target, less than one 0.417 step, so an uncapped move would carry the
    // coin past it.
    Pickup& coin = make_pickup(true, {0.1f, 0.95f, 50.05f});
    frame();
    EXPECT_EQ(coin.transform().position(), (Vec3{0, 1, 50}));
}

TEST_F(Pickups, BoxSpinsFiveTimesFasterAfterTheCarTouchesItAndResetsWhenLaidAgain) {
    Pickup& box = make_pickup(false, {0, 0.1f, 20});
    GameObject& car_body = w.create("Body");
    car_body.set_tag("CarBody");
    Collider& body_col = car_body.add_component<BoxCollider>();
    GameObject& other = w.create("Other");
    other.set_tag("TrafficCar");
    Collider& other_col = other.add_component<BoxCollider>();
    frame();
    EXPECT_EQ(box.initial_speed(), 20);
    box.on_trigger_enter(other_col);
    EXPECT_EQ(box.rotSpeed, 20) << "only the car's body speeds it up";
    box.on_trigger_enter(body_col);
    EXPECT_EQ(box.rotSpeed, 100);
    float y0 = yaw(box);
    frame();
    // Adding 360 before fmod keeps the difference positive if the yaw wraps: 359 to 0.667 still
    // gives 1.667 degrees.
    EXPECT_NEAR(std::fmod(yaw(box) - y0 + 360.0f, 360.0f), 100.0f / 60.0f, 1e-3f);
    // Switching off and on runs the enable step, as re-laying from a pool does.
    box.game_object().set_active(false);
    box.game_object().set_active(true);
    EXPECT_EQ(box.rotSpeed, 20);
}

TEST_F(Pickups, CoinIgnoresTheTouchAndAStillTemplateStaysStill) {
    GameObject& car_body = w.create("Body");
    car_body.set_tag("CarBody");
    Collider& body_col = car_body.add_component<BoxCollider>();
    Pickup& coin = make_pickup(true, {0, 0.8f, 20});
    Pickup& still = make_pickup(false, {0, 0.1f, 30}, 0);
    frame();
    coin.on_trigger_enter(body_col);
    // Five times 0 is still 0, so a touch cannot set a still box turning.
    still.on_trigger_enter(body_col);
    EXPECT_EQ(coin.rotSpeed, 20);
    EXPECT_EQ(still.rotSpeed, 0);
    Quat q = still.transform().rotation();
    run(1.0f);
    EXPECT_EQ(still.transform().rotation(), q);
}

// First frame at 0.8 (sin 0), then between 0.6 and 1.0 with a period of 2π/10 s.
TEST_F(Pickups, CoinPulsesBetweenPointSixAndOne) {
    Pickup& coin = make_pickup(true, {0, 0.8f, 200});
    EXPECT_EQ(coin.transform().local_scale(), Vec3::one()) << "the enable step resets the scale";
    frame();
    EXPECT_FLOAT_EQ(coin.transform().local_scale().x, 0.8f);
    float lo = 1, hi = 0;
    // 120 frames are 2 s, about three periods. The phase advances 1/6 radian a frame, so some
    // sample falls close enough to each extreme for the 0.01 tolerance.
    for (int i = 0; i < 120; ++i) {
        frame();
        float s = coin.transform().local_scale().x;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    EXPECT_NEAR(lo, 0.6f, 0.01f);
    EXPECT_NEAR(hi, 1.0f, 0.01f);
    // The phase goes on across a re-laying; only the scale is reset.
    float f = coin.pulse_phase();
    // No frame runs between here and the checks, so the phase must match exactly.
    coin.game_object().set_active(false);
    coin.game_object().set_active(true);
    EXPECT_EQ(coin.pulse_phase(), f);
    EXPECT_EQ(coin.transform().local_scale(), Vec3::one());
}

}  // namespace
}  // namespace qv
