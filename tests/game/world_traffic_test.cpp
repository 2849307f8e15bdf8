// Traffic spawning: the waiting, running and disabled states, the timed chain and its
// cancellation, obstacle placement, "No Car", the master switch and the props.
#include <cstdio>

#include "world/traffic_manager.h"
#include "world_test_fixture.h"

namespace qv {
namespace {

using test::Probe;

class Spawner : public test::WorldTest {
protected:
    // A pool with `n_cars` hidden cars (each with a probe) and `n_obstacles` obstacles.
    void make_pool_with(int n_cars, std::vector<std::string> obstacle_names = {}, bool traffic = true) {
        for (int i = 0; i < n_cars; ++i) {
            GameObject& c = w.create("Car" + std::to_string(i));
            c.add_component<Probe>();
            c.set_active(false);
            cars.push_back(&c);
        }
        for (const std::string& n : obstacle_names) {
            GameObject& o = w.create(n);
            o.transform().set_position({9, 9, 9});
            o.set_active(false);
            obstacles.push_back(&o);
        }
        pool = &make_pool([&](MyPoolNew& p) {
            for (GameObject* c : cars) p.cars.emplace_back(c);
            for (GameObject* o : obstacles) p.obstacles.emplace_back(o);
            p.traffic = traffic;
        });
    }
    // A land root at z with a spawner; spawn points at x = -18 and 18 facing inwards.
    TrafficManager& make_land(float z, bool has_traffic = true, bool spawn_obstacle = true,
                              std::vector<Vec3> spots = {{-1.5f, 0, 10}}) {
        w.begin_batch();
        land = &w.create("Land");
        land->set_tag("Ground");
        land->transform().set_position({0, 0, z});
        GameObject& s1 = w.create("Spawn1", &land->transform());
        s1.transform().set_local_position({-18, 0, 12});
        s1.transform().set_local_rotation(Quat::euler(0, 90, 0));
        GameObject& s2 = w.create("Spawn2", &land->transform());
        s2.transform().set_local_position({18, 0, 12});
        s2.transform().set_local_rotation(Quat::euler(0, -90, 0));
        TrafficManager& tm = land->add_component<TrafficManager>();
        tm.spawnPos1 = &s1;
        tm.spawnPos2 = &s2;
        for (Vec3 p : spots) {
            GameObject& o = w.create("ObstacleSpot", &land->transform());
            o.transform().set_local_position(p);
            tm.obstacleSpawn.emplace_back(&o);
        }
        tm.HasTraffic = has_traffic;
        tm.spawnObstacle = spawn_obstacle;
        w.end_batch();
        return tm;
    }
    int cars_out() const {
        int n = 0;
        for (GameObject* c : cars) n += c->active_self();
        return n;
    }
    int car_enables() const {
        int n = 0;
        for (GameObject* c : cars) n += c->get_component<Probe>()->enables;
        return n;
    }
    // Hide every car again, as the cars themselves would.
    void park_cars() {
        for (GameObject* c : cars) c->set_active(false);
    }

    std::vector<GameObject*> cars, obstacles;
    MyPoolNew* pool = nullptr;
    GameObject* land = nullptr;
};

// A never-disabled spawner waits until the player is strictly less than 30 units before it.
TEST_F(Spawner, WaitsUntilThePlayerIsWithinThirtyUnits) {
    make_pool_with(6);
    TrafficManager& tm = make_land(30);
    move_player_z(0);
    run(1.0f);
    EXPECT_EQ(cars_out(), 0) << "exactly 30 units: still waiting";
    EXPECT_FALSE(tm.is_activated());
    move_player_z(0.1f);
    frame();
    EXPECT_EQ(cars_out(), 2) << "29.9 units: the first pair";
    EXPECT_TRUE(tm.is_activated());
    // The pair stands at the spawn points, facing along them.
    for (GameObject* c : cars)
        if (c->active_self()) {
            Vec3 p = c->transform().position();
            EXPECT_EQ(std::fabs(p.x), 18.0f);
            EXPECT_EQ(p.z, 42.0f);
            EXPECT_NEAR(c->transform().forward().x, p.x < 0 ? 1.0f : -1.0f, 1e-5f);
        }
}

TEST_F(Spawner, WithoutHasTrafficANeverDisabledSpawnerSendsNothingUntilLaidAgain) {
    make_pool_with(6);
    make_land(10, false);
    move_player_z(5);
    run(5.0f);
    EXPECT_EQ(cars_out(), 0);
    land->set_active(false);
    land->set_active(true);
    EXPECT_EQ(cars_out(), 2) << "laid again: traffic starts at once, HasTraffic or not";
    run(3.0f);
    EXPECT_GE(cars_out(), 3);
}

// After the pair, one car at a time: the first after 1 to 2 s, then every 2 to 3 s.
TEST_F(Spawner, TimedSpawningSendsOneCarEveryTwoToThreeSeconds) {
    make_pool_with(40);
    int base = car_enables();  // each car ran one enable step when it was made
    make_land(10);
    move_player_z(0);
    frame();
    ASSERT_EQ(car_enables() - base, 2);
    double t0 = engine.time().time;
    std::vector<double> times;
    int seen = base + 2, left = 0, right = 0;
    for (int i = 0; i < 60 * 40; ++i) {
        frame();
        int now = car_enables();
        ASSERT_LE(now - seen, 1) << "never two at once after the first pair";
        if (now > seen) {
            times.push_back(engine.time().time);
            for (GameObject* c : cars)
                if (c->active_self() && c->get_component<Probe>()->last_enable_time == engine.time().time)
                    (c->transform().position().x < 0 ? left : right)++;
        }
        seen = now;
    }
    ASSERT_GE(times.size(), 10u);
    EXPECT_GE(times[0] - t0, 1.0 - 1e-3);
    EXPECT_LE(times[0] - t0, 2.0 + 1.0 / 60 + 1e-3);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 2.0 - 1.0 / 60 - 1e-3);
        EXPECT_LE(times[i] - times[i - 1], 3.0 + 1.0 / 60 + 1e-3);
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

TEST_F(Spawner, DisablingTheLandCancelsTimedSpawning) {
    for (float after : {0.5f, 1.7f, 4.2f}) {
        SCOPED_TRACE(after);
        make_pool_with(40);
        make_land(10);
        move_player_z(0);
        run(after);
        int before = car_enables();
        land->set_active(false);
        run(10.0f);
        EXPECT_EQ(car_enables(), before) << "no spawn after the disable step";
        w.destroy(*land);
        w.destroy(pool->game_object());
        for (GameObject* c : cars) w.destroy(*c);
        cars.clear();
        frame();
    }
}

// Copies made by the pool were disabled once already: laying one starts traffic at once.
TEST_F(Spawner, LandCopyFromThePoolStartsTrafficTheMomentItIsLaid) {
    make_pool_with(8);
    make_land(0);
    GameObject& copy = w.instantiate(*land);
    copy.set_active(false);
    land->set_active(false);
    int before = car_enables();
    copy.transform().set_position({0, 0, 500});  // far beyond the player
    copy.set_active(true);
    EXPECT_EQ(car_enables() - before, 2);
}

TEST_F(Spawner, NoFreeCarIsLoggedAndTheChainGoesOn) {
    std::FILE* log = std::tmpfile();
    set_log_file(log);
    // Five cars: after the pool doubles two of them, three can be out at once.
    make_pool_with(5);
    make_land(10);
    move_player_z(0);
    frame();
    EXPECT_EQ(cars_out(), 2);
    run(6.0f);  // the third car goes out, then there is none
    EXPECT_EQ(cars_out(), 3);
    park_cars();
    run(3.1f);
    EXPECT_GE(cars_out(), 1) << "the chain survived the misses";
    std::rewind(log);
    char buf[4096] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, log);
    set_log_file(nullptr);  // closes it
    EXPECT_NE(std::string(buf, n).find("No Car"), std::string::npos);
}

TEST_F(Spawner, MasterSwitchOffStopsEverySpawner) {
    make_pool_with(6, {}, false);
    TrafficManager& tm = make_land(10);
    move_player_z(5);
    run(3.0f);
    EXPECT_EQ(cars_out(), 0);
    EXPECT_FALSE(tm.enabled());
    land->set_active(false);
    land->set_active(true);
    run(3.0f);
    EXPECT_EQ(cars_out(), 0) << "switched off: enable steps no longer run";
}

// Names beginning with a capital "A" block the middle of the road.
TEST_F(Spawner, ObstaclePlacement) {
    struct Case {
        const char* name;
        bool spawn_obstacle;
        bool placed;
        float x;
    };
    const Case cases[] = {{"ABarrier", true, true, 0.0f},
                          {"Cones", true, true, -1.5f},
                          {"aLowercase", true, true, -1.5f},
                          {"ABarrier", false, false, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_pool_with(6, {c.name});
        TrafficManager& tm = make_land(40, true, c.spawn_obstacle, {{-1.5f, 0.25f, 10}});
        land->set_active(false);  // disabled once: the next enabling places an obstacle
        land->set_active(true);
        GameObject& obs = *obstacles.back();
        EXPECT_EQ(obs.active_self(), c.placed);
        if (c.placed) {
            EXPECT_EQ(tm.spawnedObstacle.get(), &obs);
            EXPECT_EQ(obs.transform().position(), (Vec3{c.x, 0.25f, 50}));
            land->set_active(false);
            EXPECT_FALSE(obs.active_self()) << "the disable step returns it to the pool";
        } else {
            EXPECT_EQ(obs.transform().position(), (Vec3{9, 9, 9}));
        }
        w.destroy(*land);
        w.destroy(pool->game_object());
        obstacles.clear();
        frame();
    }
}

// Props are recorded at the first frame, set free of the land, and put back at each laying.
TEST_F(Spawner, PropsAreRecordedFreedAndPutBack) {
    make_pool_with(6);
    w.begin_batch();
    GameObject& holder = w.create("Props");
    GameObject& crate = w.create("Crate", &holder.transform());
    crate.transform().set_local_position({2, 0.5f, 7});
    w.end_batch();
    TrafficManager& tm = make_land(100);
    holder.transform().set_parent(&land->transform(), false);
    tm.physixParent = &holder;
    tm.phyzixObjects = {&crate};
    size_t listed = pool->physicsObjects.size();
    frame();
    EXPECT_EQ(crate.transform().parent(), nullptr) << "freed at the first frame";
    EXPECT_EQ(crate.transform().position(), (Vec3{2, 0.5f, 107}));
    ASSERT_EQ(pool->physicsObjects.size(), listed + 1);
    EXPECT_EQ(pool->physicsObjects.back().get(), &crate);
    // Knocked away, the land recycled and laid further on: the crate is back in place.
    crate.transform().set_position({30, -4, 90});
    land->set_active(false);
    EXPECT_TRUE(crate.active_self()) << "a freed prop does not vanish with its land";
    land->transform().set_position({0, 0, 400});
    land->set_active(true);
    EXPECT_EQ(crate.transform().parent(), nullptr);
    EXPECT_TRUE(crate.active_in_hierarchy());
    Vec3 p = crate.transform().position();
    EXPECT_NEAR(p.x, 2, 1e-4f);
    EXPECT_NEAR(p.y, 0.5f, 1e-4f);
    EXPECT_NEAR(p.z, 407, 1e-3f);
}

}  // namespace
}  // namespace qv
