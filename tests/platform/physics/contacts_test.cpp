// Contact notifications: order of enter/stay/exit, which pairs notify, the layer matrix,
// and what happens when a handler deactivates or destroys an object mid-delivery.
#include <cmath>

#include "physics_fixture.h"

namespace qv::test {
namespace {

// Moves its object along +x each fixed step, by transform or by move_position.
class Mover : public Behaviour {
public:
    float speed = 0.25f;  // metres per step
    bool use_move_position = false;
    void fixed_update() override {
        Vec3 p = transform().position() + Vec3{speed, 0, 0};
        if (use_move_position)
            game_object().get_component<Rigidbody>()->move_position(p);
        else
            transform().set_position(p);
    }
};

// [SECTION] A kinematic mover passing through a trigger.

struct PassCase {
    const char* name;
    bool mover_is_trigger;    // else the volume is the trigger
    bool move_position;       // else the transform is set
    bool collider_on_child;   // the mover's collider sits on a child of the body
};

class TriggerPass : public PhysicsTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(TriggerPass, EnterOnceStayEveryStepExitOnceOnBothSides) {
    const PassCase& c = GetParam();
    // Volume 2 m wide at the origin; mover 1 m wide from x = -3.1 in steps of 0.25 m from
    // frame 2 (its first fixed step follows its start): overlapping from frame 8 (x = -1.35)
    // to frame 19 (x = 1.4), no frame on a boundary.
    GameObject& volume = make("volume", {0, 0, 0});
    box(volume, {2, 2, 2}, !c.mover_is_trigger);
    listen(volume);
    GameObject& mover = make("mover", {-3.1f, 0, 0});
    body(mover, true);
    auto& m = mover.add_component<Mover>();
    m.use_move_position = c.move_position;
    listen(mover);
    GameObject* shape_obj = &mover;
    if (c.collider_on_child) {
        shape_obj = &make("hull", {-3.1f, 0, 0}, &mover.transform());
        listen(*shape_obj);
    }
    box(*shape_obj, Vec3::one(), c.mover_is_trigger);

    step(25);

    // The collider's own object hears first, then its body's object.
    std::vector<std::string> receivers_of_mover = {shape_obj->name()};
    if (c.collider_on_child) receivers_of_mover.push_back("mover");
    const std::string other_of_volume = shape_obj->name();
    std::vector<std::string> want;
    for (int frame = 8; frame <= 20; ++frame) {
        const char* ev = frame == 8 ? "trigger_enter" : frame == 20 ? "trigger_exit" : "trigger_stay";
        std::string f = std::to_string(frame);
        want.push_back(f + " volume " + ev + " " + other_of_volume);
        for (const std::string& r : receivers_of_mover) want.push_back(f + " " + r + " " + ev + " volume");
    }
    EXPECT_EQ(log, want);
    EXPECT_NEAR(mover.transform().position().x, -3.1f + 24 * 0.25f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Movers, TriggerPass,
    ::testing::Values(PassCase{"transform", false, false, false},
                      PassCase{"move_position", false, true, false},
                      PassCase{"trigger_on_mover", true, false, false},
                      PassCase{"collider_on_child", false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// [SECTION] Which pairs notify.

TEST_F(PhysicsTest, BodylessAndKinematicOnlyPairsStaySilent) {
    // Static trigger on a static collider, kinematic on static, kinematic on kinematic:
    // all overlap from the start and none of them notifies.
    GameObject& wall = make("wall", {0, 0, 0});
    box(wall, {4, 4, 4});
    listen(wall);
    GameObject& zone = make("zone", {0, 0, 0});
    box(zone, {2, 2, 2}, true);
    listen(zone);
    GameObject& k1 = make("k1", {0.5f, 0, 0});
    box(k1);
    body(k1, true);
    listen(k1);
    GameObject& k2 = make("k2", {-0.5f, 0, 0});
    box(k2);
    body(k2, true);
    listen(k2);
    step(5);
    // Only the kinematic bodies against the trigger may speak.
    for (const std::string& l : log) EXPECT_NE(l.find("zone"), std::string::npos) << l;
    EXPECT_EQ(count("wall"), 0);
    EXPECT_EQ(count("k1 trigger_enter zone"), 1);
    EXPECT_EQ(count("k2 trigger_enter zone"), 1);
    EXPECT_EQ(count("collision"), 0);
}

TEST_F(PhysicsTest, DynamicBoxComesToRestOnTheGround) {
    GameObject& g = ground();
    listen(g);
    GameObject& crate = make("crate", {0, 2, 0});
    box(crate);
    Rigidbody& rb = body(crate);
    ContactLog& seen = listen(crate);
    Collision at_enter;
    bool entered = false;
    seen.on_event = [&](const std::string& ev, Collider&) {
        if (ev == "collision_enter") {
            at_enter = seen.last_collision;
            entered = true;
        }
    };

    step(150);
    Vec3 p = crate.transform().position();
    EXPECT_NEAR(p.y, 0.5f, 0.02f);
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    EXPECT_LT(angle_between(crate.transform().rotation(), Quat{}), 0.5f);
    EXPECT_LT(length(rb.velocity()), 0.05f);
    EXPECT_EQ(count("crate collision_enter ground"), 1);
    EXPECT_EQ(count("ground collision_enter crate"), 1);
    EXPECT_EQ(count("collision_exit"), 0);
    EXPECT_GT(count("crate collision_stay ground"), 100);

    // Seen from the crate: the ground came up at it, pushed it up, touching at y = 0.
    ASSERT_TRUE(entered);
    EXPECT_GT(at_enter.relative_velocity.y, 4.0f);  // about sqrt(2 g 1.5)
    EXPECT_GT(at_enter.impulse.y, 0.0f);
    ASSERT_GT(at_enter.contact_count, 0);
    for (int i = 0; i < at_enter.contact_count; ++i) {
        EXPECT_GT(at_enter.contact(i).normal.y, 0.99f);
        EXPECT_NEAR(at_enter.contact(i).point.y, 0.0f, 0.05f);
        EXPECT_EQ(&at_enter.contact(i).other_collider->game_object(), &g);
    }
    EXPECT_EQ(&at_enter.game_object(), &g);
    EXPECT_EQ(at_enter.rigidbody, nullptr);

    // It falls asleep and still touches; a push wakes it and lifting off is an exit.
    step(150);
    EXPECT_TRUE(rb.is_sleeping());
    Vec3 asleep = crate.transform().position();
    int stays = count("crate collision_stay ground");
    step(10);
    EXPECT_EQ(crate.transform().position(), asleep);
    EXPECT_EQ(count("crate collision_stay ground"), stays + 10);
    rb.add_force({0, 10, 0}, ForceMode::kVelocityChange);
    EXPECT_FALSE(rb.is_sleeping());
    step(10);
    EXPECT_EQ(count("crate collision_exit ground"), 1);
    EXPECT_EQ(count("ground collision_exit crate"), 1);
}

TEST_F(PhysicsTest, TriggerHandlerTurnsAKinematicTriggerIntoAFlyingWreck) {
    // The car's body sensor meets an obstacle that has no logic of its own: inside the
    // notification it makes the obstacle's body dynamic, its box solid, and blows it away.
    GameObject& g = ground();
    listen(g);
    GameObject& car = make("car", {-3, 0.5f, 0});
    body(car, true);
    box(car, Vec3::one(), true);
    car.add_component<Mover>();
    GameObject& obstacle = make("obstacle", {0, 0.5f, 0});
    Rigidbody& rb = body(obstacle, true);
    BoxCollider& hull = box(obstacle, Vec3::one(), true);
    Vec3 launch;
    ContactLog& sensor = listen(car);
    sensor.on_event = [&](const std::string& ev, Collider& other) {
        if (ev != "trigger_enter" || &other != &hull) return;
        rb.set_is_kinematic(false);
        hull.set_is_trigger(false);
        rb.add_explosion_force(10, car.transform().position(), 2, 0.5f, ForceMode::kImpulse);
        launch = rb.velocity();
    };
    step(100);
    EXPECT_EQ(count("car trigger_enter obstacle"), 1);
    EXPECT_GT(launch.x, 1.0f);
    EXPECT_GT(launch.y, 0.5f);
    // On the ground it was a trigger pair; the switch to solid is an exit of that kind and an
    // enter of the other, at the next step. Then it flies off and lands.
    std::vector<std::string> ground_events;
    for (const std::string& l : log)
        if (l.find("ground") != std::string::npos && l.find("obstacle") != std::string::npos &&
            l.find("stay") == std::string::npos)
            ground_events.push_back(l.substr(l.find(' ') + 1));
    EXPECT_EQ(ground_events,
              (std::vector<std::string>{"ground trigger_enter obstacle", "ground trigger_exit obstacle",
                                        "ground collision_enter obstacle", "ground collision_exit obstacle",
                                        "ground collision_enter obstacle"}));
    EXPECT_GT(obstacle.transform().position().x, 1.0f);
    EXPECT_NEAR(obstacle.transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, SleeperFallsWhenCodeMovesItsStaticFloorAway) {
    // A pool recycles the land a wreck sleeps on.
    GameObject& land = ground("land", {4, 1, 4});
    listen(land);
    GameObject& wreck = make("wreck", {0, 0.5f, 0});
    box(wreck);
    Rigidbody& rb = body(wreck);
    step(200);
    ASSERT_TRUE(rb.is_sleeping());
    land.transform().set_position({0, -0.5f, 50});
    step(30);
    EXPECT_FALSE(rb.is_sleeping());
    EXPECT_LT(wreck.transform().position().y, 0.0f);
    EXPECT_EQ(count("land collision_exit wreck"), 1);
}

// [SECTION] The layer matrix.

struct MatrixCase {
    const char* name;
    bool collide;
};

class LayerMatrix : public PhysicsTest, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(LayerMatrix, FiltersCollisionsAndTriggers) {
    int a = world.layer_id("Player"), b = world.layer_id("OnlySideWall");
    physics.set_layer_collision(a, b, GetParam().collide);
    EXPECT_EQ(physics.layer_collision(b, a), GetParam().collide);
    EXPECT_TRUE(physics.layer_collision(a, a));

    GameObject& g = ground();
    g.set_layer(b);
    listen(g);
    GameObject& crate = make("crate", {0, 1, 0});
    crate.set_layer(a);
    box(crate);
    body(crate);
    GameObject& zone = make("zone", {5, 0, 0});
    zone.set_layer(b);
    box(zone, {2, 2, 2}, true);
    listen(zone);
    GameObject& probe = make("probe", {5, 0, 0});
    probe.set_layer(a);
    box(probe);
    body(probe, true);

    step(60);
    if (GetParam().collide) {
        EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
        EXPECT_EQ(count("ground collision_enter crate"), 1);
        EXPECT_EQ(count("zone trigger_enter probe"), 1);
    } else {
        EXPECT_LT(crate.transform().position().y, -2.0f);
        EXPECT_TRUE(log.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, LayerMatrix,
                         ::testing::Values(MatrixCase{"touch", true}, MatrixCase{"ignore", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ChangingLayerWhileTouchingTakesEffectAtTheNextStep) {
    // The car switches its root between "Player" and "OnlySideWall" during play.
    int player = world.layer_id("Player"), side = world.layer_id("OnlySideWall");
    physics.set_layer_collision(player, side, false);
    GameObject& g = ground();
    listen(g);
    GameObject& crate = make("crate", {0, 0.5f, 0});
    crate.set_layer(player);
    box(crate);
    body(crate);
    step(20);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
    g.set_layer(side);
    step(30);
    EXPECT_LT(crate.transform().position().y, -0.5f);
    EXPECT_EQ(count("ground collision_exit crate"), 1);
}

// [SECTION] Deactivation and destruction inside a notification.

struct KillCase {
    const char* name;
    const char* killer;   // whose handler acts
    const char* victim;   // whom it hits
    bool destroy;         // destroy (deferred) rather than deactivate
    bool before_log;      // the handler sits before the killer's own log
    std::vector<std::string> want;  // the whole log over three frames
};

class KillInNotification : public PhysicsTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KillInNotification, NoFurtherNotificationsAndNoExit) {
    const KillCase& c = GetParam();
    // Two kinematic movers, A and B, start inside a static trigger; serials: zone, A, B.
    GameObject& zone = make("zone", {0, 0, 0});
    box(zone, {4, 4, 4}, true);
    GameObject& a = make("A", {-0.5f, 0, 0});
    box(a);
    body(a, true);
    GameObject& b = make("B", {0.5f, 0, 0});
    box(b);
    body(b, true);
    GameObject* objs[] = {&zone, &a, &b};
    for (GameObject* o : objs) {
        if (o->name() != c.killer) {
            listen(*o);
            continue;
        }
        // The handler: a silent ContactLog before the object's log, or the log itself.
        ContactLog& handler = c.before_log ? o->add_component<ContactLog>() : listen(*o);
        if (c.before_log) listen(*o);
        GameObject* victim = world.find(c.victim);
        GameObject* self = o;
        bool destroy = c.destroy;
        handler.on_event = [this, victim, self, destroy](const std::string& ev, Collider& other) {
            if (ev != "trigger_enter") return;
            if (&other.game_object() != victim && victim != self) return;
            if (destroy)
                world.destroy(*victim);
            else
                victim->set_active(false);
        };
    }
    step(3);
    EXPECT_EQ(log, c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, KillInNotification,
    ::testing::Values(
        // The zone deactivates A on hearing it: A hears nothing; B's pair goes on.
        KillCase{"zone_deactivates_A", "zone", "A", false, false,
                 {"1 zone trigger_enter A", "1 zone trigger_enter B", "1 B trigger_enter zone",
                  "2 zone trigger_stay B", "2 B trigger_stay zone", "3 zone trigger_stay B",
                  "3 B trigger_stay zone"}},
        // A deactivates itself in its first handler: its later handlers hear nothing.
        KillCase{"A_deactivates_itself", "A", "A", false, true,
                 {"1 zone trigger_enter A", "1 zone trigger_enter B", "1 B trigger_enter zone",
                  "2 zone trigger_stay B", "2 B trigger_stay zone", "3 zone trigger_stay B",
                  "3 B trigger_stay zone"}},
        // The zone switches itself off on its first enter: no other pair of it is heard.
        KillCase{"zone_deactivates_itself", "zone", "zone", false, false, {"1 zone trigger_enter A"}},
        // Destruction waits for the end of the frame: this dispatch completes, then silence.
        KillCase{"zone_destroys_A", "zone", "A", true, false,
                 {"1 zone trigger_enter A", "1 A trigger_enter zone", "1 zone trigger_enter B",
                  "1 B trigger_enter zone", "2 zone trigger_stay B", "2 B trigger_stay zone",
                  "3 zone trigger_stay B", "3 B trigger_stay zone"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ReactivatedInsideATriggerEntersAfresh) {
    GameObject& zone = make("zone", {0, 0, 0});
    box(zone, {4, 4, 4}, true);
    listen(zone);
    GameObject& a = make("A", {0, 0, 0});
    box(a);
    body(a, true);
    step(2);
    a.set_active(false);
    step(2);
    a.transform().set_position({10, 0, 0});
    a.set_active(true);
    step(2);
    EXPECT_EQ(count("trigger_exit"), 0);
    a.transform().set_position({0, 0, 0});
    step(1);
    EXPECT_EQ(log, (std::vector<std::string>{"1 zone trigger_enter A", "2 zone trigger_stay A",
                                             "7 zone trigger_enter A"}));
}

}  // namespace
}  // namespace qv::test
