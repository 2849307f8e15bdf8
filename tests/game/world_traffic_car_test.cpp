// Traffic cars on real physics: driving, the distance check, sleeping on walls, the
// explosion and its fire, and the repair of a wreck handed out again.
#include "hud/fx_manager.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "progress/progress_manager.h"
#include "world/traffic_car.h"
#include "world_test_fixture.h"

namespace qv {
namespace {

class TrafficCars : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Managers that never run their steps; the car reads and calls them directly.
        GameObject& fxo = w.create("FxManager");
        fxo.set_active(false);
        fx = &fxo.add_component<FxManager>();
        GameObject& fire = w.create("Fire");
        ParticleSettings s;
        s.play_on_awake = false;
        fx->FirePs = &fire.add_component<ParticleSystem>(s);
        FxManager::fxMan = fx;
        GameObject& pmo = w.create("ProgressManager");
        pmo.set_active(false);
        pm = &pmo.add_component<ProgressManager>();
        ProgressManager::progress = pm;
    }
    void TearDown() override {
        FxManager::fxMan = nullptr;
        ProgressManager::progress = nullptr;
        WorldTest::TearDown();
    }
    // A crossing car at x facing +x (yaw 90), as the left spawn point turns it.
    TrafficCar& make_car(Vec3 pos, float yaw = 90) {
        w.begin_batch();
        GameObject& o = w.create("TrafficCar");
        o.set_tag("TrafficCar");
        o.transform().set_pose(pos, Quat::euler(0, yaw, 0));
        Rigidbody& rb = o.add_component<Rigidbody>();
        rb.set_use_gravity(false);
        rb.set_constraints(RigidbodyConstraints::kFreezeRotation);
        rb.set_drag(0.5f);
        rb.set_angular_drag(2.0f);
        o.add_component<BoxCollider>().set_size({1.8f, 1.2f, 4});
        TrafficCar& car = o.add_component<TrafficCar>();
        GameObject& wheel = w.create("Wheel", &o.transform());
        wheel.transform().set_local_position({0.9f, -0.4f, 1.3f});
        car.allWheels.emplace_back(&wheel);
        w.end_batch();
        return car;
    }
    GameObject& make_wall(float x) {
        GameObject& wall = w.create("TrafficWall");
        wall.set_tag("Wall");
        wall.transform().set_position({x, 0, 0});
        wall.add_component<BoxCollider>().set_size({1, 4, 400});
        return wall;
    }
    GameObject& make_missile(Vec3 pos, Vec3 vel = {}) {
        GameObject& m = w.create("Missile");
        m.set_tag("Missile");
        m.transform().set_position(pos);
        Rigidbody& rb = m.add_component<Rigidbody>();
        rb.set_use_gravity(false);
        rb.set_velocity(vel);
        m.add_component<SphereCollider>().set_radius(0.3f);
        return m;
    }
    int fires_alive() {
        int n = 0;
        w.for_each_live([&](GameObject& o) { n += o.name() == "Fire" && &o != &fx->FirePs->game_object(); });
        return n;
    }
    static Rigidbody& body(TrafficCar& c) { return *c.game_object().get_component<Rigidbody>(); }

    PhysicsWorld physics{engine};
    FxManager* fx = nullptr;
    ProgressManager* pm = nullptr;
};

TEST_F(TrafficCars, DrivesSixUnitsASecondAlongItsNoseWithWheelsTurning) {
    move_player_z(-50);
    TrafficCar& car = make_car({-18, 0.6f, 40});
    EXPECT_EQ(car.current_speed(), 30) << "taken from trafficSpeed at enabling";
    frame();
    Vec3 p0 = car.transform().position();
    Quat w0 = car.allWheels[0]->transform().local_rotation();
    run(1.0f);
    Vec3 p1 = car.transform().position();
    EXPECT_NEAR(p1.x - p0.x, 6.0f, 0.05f);
    EXPECT_NEAR(p1.z, p0.z, 1e-3f);
    EXPECT_NEAR(angle_between(w0, car.allWheels[0]->transform().local_rotation()), 30.0f, 0.5f);
}

// Passed-object rule, checked first after 5 s and then every second.
TEST_F(TrafficCars, SleepsWhenMoreThanTenUnitsBehindThePlayer) {
    TrafficCar& stays = make_car({-18, 0.6f, 20});
    TrafficCar& goes = make_car({-18, 0.6f, 19.99f});
    move_player_z(30);
    run(4.9f);
    EXPECT_TRUE(goes.game_object().active_self()) << "no check before 5 s";
    run(0.2f);
    EXPECT_TRUE(stays.game_object().active_self()) << "exactly 10 behind stays";
    EXPECT_FALSE(goes.game_object().active_self());
    // The check goes on while the car sleeps; hiding it again changes nothing.
    run(2.0f);
    EXPECT_FALSE(goes.game_object().active_self());
}

// A driving car and a wreck alike fall asleep on touching a "Wall".
TEST_F(TrafficCars, SleepsOnWalls) {
    for (bool wreck : {false, true}) {
        SCOPED_TRACE(wreck ? "wreck" : "driving");
        move_player_z(-100);
        make_wall(22);
        TrafficCar& car = make_car({16, 0.6f, 0});
        frame();
        if (wreck) {
            car.Explode(car.transform().position() + Vec3{0, 0, -1});
            body(car).set_use_gravity(false);  // keep it level: this is about the wall
            body(car).set_velocity({8, 0, 0});
        }
        run(2.0f);
        EXPECT_FALSE(car.game_object().active_self());
        w.for_each_live([&](GameObject& o) {
            if (o.name() == "TrafficCar" || o.name() == "TrafficWall") w.destroy(o);
        });
        frame();
    }
}

TEST_F(TrafficCars, ExplosionHandsTheCarToPhysicsAndThrowsItUp) {
    move_player_z(-100);
    TrafficCar& car = make_car({0, 0.6f, 0});
    frame();
    car.Explode({0, 0.6f, -1.5f});
    Rigidbody& rb = body(car);
    EXPECT_FALSE(car.IsAlive);
    EXPECT_TRUE(rb.use_gravity());
    EXPECT_EQ(rb.constraints(), RigidbodyConstraints::kNone);
    EXPECT_EQ(rb.drag(), 0);
    EXPECT_EQ(rb.angular_drag(), 0);
    EXPECT_GT(rb.velocity().y, 0.5f) << "the centre sits below the hit: the push is upwards";
    EXPECT_EQ(pm->crashes, 1);
    EXPECT_EQ(fires_alive(), 1);
    EXPECT_TRUE(car.fire->get_component<ParticleSystem>()->is_playing());
    EXPECT_EQ(car.fire->transform().parent(), &car.transform());
    EXPECT_NEAR(angle_between(car.fire->transform().rotation(), Quat::euler(-90, 0, 0)), 0.0f, 0.01f);
    Vec3 before = car.transform().position();
    run(0.5f);
    EXPECT_NE(car.transform().position(), before) << "no longer driven, only thrown";
}

// Two missiles: two explosions and two crashes counted, one fire effect made.
TEST_F(TrafficCars, TwoMissilesGiveTwoExplosionsAndOneFire) {
    move_player_z(-100);
    TrafficCar& car = make_car({0, 0.6f, 30}, 0);
    frame();
    Ref<GameObject> m1 = &make_missile({0, 0.6f, 20}, {0, 0, 40});
    run(0.5f);
    ASSERT_FALSE(car.IsAlive) << "the flying missile hit the car";
    EXPECT_EQ(pm->crashes, 1) << "one missile, one explosion";
    EXPECT_FALSE(m1) << "the missile is destroyed";
    // The second hit comes straight through the handler, wherever the wreck flew.
    GameObject& m2 = make_missile(car.transform().position() + Vec3{0, 0, -1});
    Ref<GameObject> m2_ref = &m2;
    Collision hit;
    hit.collider = m2.get_component<SphereCollider>();
    car.on_collision_enter(hit);
    frame();
    EXPECT_EQ(pm->crashes, 2);
    EXPECT_EQ(fires_alive(), 1);
    EXPECT_FALSE(m2_ref);
}

// Handed out again after an explosion: driving at trafficSpeed, gravity off, rotation
// frozen, the template's damping back, the fire out.
TEST_F(TrafficCars, ReusedWreckIsRepaired) {
    move_player_z(0);
    TrafficCar& car = make_car({-18, 0.6f, 40});
    frame();
    car.Explode(car.transform().position());
    run(0.3f);
    fx->trafficSpeed = 35;
    car.Sleep();
    EXPECT_FALSE(car.fire->get_component<ParticleSystem>()->is_playing());
    car.game_object().set_active(true);
    Rigidbody& rb = body(car);
    EXPECT_TRUE(car.IsAlive);
    EXPECT_FALSE(rb.use_gravity());
    EXPECT_EQ(rb.constraints(), RigidbodyConstraints::kFreezeRotation);
    EXPECT_EQ(rb.drag(), 0.5f);
    EXPECT_EQ(rb.angular_drag(), 2.0f);
    EXPECT_EQ(car.current_speed(), 35);
    EXPECT_FALSE(car.fire->get_component<ParticleSystem>()->is_playing()) << "enabling does not relight it";
    // A second explosion reuses the same fire.
    GameObject* fire = car.fire.get();
    car.Explode(car.transform().position());
    EXPECT_EQ(car.fire.get(), fire);
    EXPECT_EQ(fires_alive(), 1);
}

TEST_F(TrafficCars, OtherTagsAreIgnored) {
    move_player_z(-100);
    TrafficCar& car = make_car({0, 0.6f, 0});
    frame();
    GameObject& other = w.create("Tree");
    other.set_tag("Tree");
    Collision hit;
    hit.collider = &other.add_component<BoxCollider>();
    car.on_collision_enter(hit);
    EXPECT_TRUE(car.IsAlive);
    EXPECT_TRUE(car.game_object().active_self());
}

}  // namespace
}  // namespace qv
