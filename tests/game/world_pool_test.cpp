// The world pools: copies made at creation, list-order hand-out, growth and its block
// shift, the obstacle window, the doubled cars, and the once-a-second distance rule.
#include <set>

#include "world/my_pool_old.h"
#include "world_test_fixture.h"

namespace qv {
namespace {

using test::Probe;

class PoolNew : public test::WorldTest {
protected:
    // Two big templates, one mid, one small; a coin and a power box.
    MyPoolNew& standard_pool(bool grow, int amount = 4) {
        big0 = &make_template("Big0");
        big1 = &make_template("Big1");
        mid0 = &make_template("Mid0");
        small0 = &make_template("Small0");
        coin = &make_template("Coin");
        box = &make_template("Box");
        return make_pool([&](MyPoolNew& p) {
            p.canGrow = grow;
            p.landPoolAmount = amount;
            p.Lands_Big = {big0, big1};
            p.Lands_Mid = {mid0};
            p.Lands_Small = {small0};
            p.coin = coin;
            p.powerBox = box;
        });
    }
    // Makes the next draw of an integer in [0, n) come out as `want`.
    void force_draw(int n, int want) {
        for (uint64_t s = 1;; ++s) {
            Random r(s);
            if (r.range(0, n) == want) {
                engine.random().reseed(s);
                return;
            }
        }
    }
    GameObject *big0, *big1, *mid0, *small0, *coin, *box;
};

TEST_F(PoolNew, CreationMakesDeactivatedCopiesInTemplateBlocks) {
    MyPoolNew& p = standard_pool(false);
    ASSERT_EQ(p.pooled_lands_big().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        GameObject& c = *p.pooled_lands_big()[i];
        EXPECT_EQ(c.name(), i < 4 ? "Big0" : "Big1") << i;
        EXPECT_FALSE(c.active_in_hierarchy());
        // Every copy has been through one enable and one disable step before first use.
        EXPECT_EQ(c.get_component<Probe>()->enables, 1);
        EXPECT_EQ(c.get_component<Probe>()->disables, 1);
    }
    EXPECT_EQ(p.pooled_lands_mid().size(), 4u);
    EXPECT_EQ(p.pooled_lands_small().size(), 4u);
    EXPECT_EQ(p.pooled_coins().size(), 16u);
    EXPECT_EQ(p.pooled_powers().size(), 3u);
    // Coins and boxes are what the distance check starts with.
    EXPECT_EQ(p.physicsObjects.size(), 19u);
    EXPECT_EQ(MyPoolNew::poolNew, &p);
    EXPECT_EQ(p.player_object(), player);
}

TEST_F(PoolNew, GettersHandOutFreeCopiesInListOrderWithoutActivating) {
    MyPoolNew& p = standard_pool(false);
    GameObject* c0 = p.GetCoin();
    ASSERT_NE(c0, nullptr);
    EXPECT_FALSE(c0->active_in_hierarchy());
    EXPECT_EQ(p.GetCoin(), c0) << "an object not activated is still free";
    c0->set_active(true);
    EXPECT_EQ(p.GetCoin(), p.pooled_coins()[1].get());
    // Returned by being deactivated, by whoever owns it.
    c0->set_active(false);
    EXPECT_EQ(p.GetCoin(), c0);
}

// The 17th coin and the 4th box in play at once need growth.
TEST_F(PoolNew, SeventeenthCoinAndFourthBoxNeedGrowth) {
    struct Case {
        bool grow;
        const char* name;
    };
    for (Case k : {Case{false, "fixed"}, Case{true, "growing"}}) {
        SCOPED_TRACE(k.name);
        MyPoolNew& p = standard_pool(k.grow);
        for (int i = 0; i < 16; ++i) p.GetCoin()->set_active(true);
        for (int i = 0; i < 3; ++i) p.GetPower()->set_active(true);
        GameObject* c17 = p.GetCoin();
        GameObject* b4 = p.GetPower();
        if (!k.grow) {
            EXPECT_EQ(c17, nullptr);
            EXPECT_EQ(b4, nullptr);
            EXPECT_EQ(p.pooled_coins().size(), 16u);
        } else {
            ASSERT_NE(c17, nullptr);
            ASSERT_NE(b4, nullptr);
            EXPECT_EQ(p.pooled_coins().size(), 17u);
            EXPECT_EQ(p.pooled_powers().size(), 4u);
            EXPECT_EQ(p.pooled_coins().back().get(), c17);
            EXPECT_EQ(p.physicsObjects.size(), 21u) << "grown copies join the distance check";
            EXPECT_EQ(p.physicsObjects.back().get(), b4);
        }
        w.destroy(p.game_object());
        for (GameObject* t : {big0, big1, mid0, small0, coin, box}) w.destroy(*t);
        frame();
    }
}

// A grown copy has skipped the disable step: it comes back active, and activating it
// again runs no second enable step.
TEST_F(PoolNew, GrownCopyIsReturnedActive) {
    MyPoolNew& p = standard_pool(true, 0);
    EXPECT_TRUE(p.pooled_lands_mid().empty());
    GameObject* land = p.Get_Land_Mid();
    ASSERT_NE(land, nullptr);
    EXPECT_TRUE(land->active_in_hierarchy());
    Probe& probe = *land->get_component<Probe>();
    EXPECT_EQ(probe.enables, 1);
    EXPECT_EQ(probe.disables, 0);
    land->set_active(true);
    EXPECT_EQ(probe.enables, 1);
    EXPECT_EQ(p.pooled_lands_mid().size(), 1u);
}

TEST_F(PoolNew, WithNoCopiesAndNoGrowthEveryLandGetterReturnsNothing) {
    MyPoolNew& p = standard_pool(false, 0);
    EXPECT_EQ(p.Get_Land_Big(), nullptr);
    EXPECT_EQ(p.Get_Land_Mid(), nullptr);
    EXPECT_EQ(p.Get_Land_Small(), nullptr);
}

// The scan starts at the drawn template's block but runs on to the end of the list.
TEST_F(PoolNew, LandScanFallsThroughToLaterTemplatesOnly) {
    MyPoolNew& p = standard_pool(false);
    auto big = p.pooled_lands_big();
    for (size_t i = 0; i < 4; ++i) big[i]->set_active(true);  // every Big0 copy in use
    force_draw(2, 0);
    EXPECT_EQ(p.Get_Land_Big(), big[4].get()) << "Big0 drawn, first free Big1 returned";
    for (size_t i = 0; i < 4; ++i) big[i]->set_active(false);
    for (size_t i = 4; i < 8; ++i) big[i]->set_active(true);  // every Big1 copy in use
    force_draw(2, 1);
    EXPECT_EQ(p.Get_Land_Big(), nullptr) << "the scan never looks back at Big0";
}

// Growth inserts at the start of the drawn template's block and later block starts are
// not moved, so a later template's scan begins one copy early.
TEST_F(PoolNew, LandGrowthInsertsAtBlockStartAndShiftsLaterBlocks) {
    MyPoolNew& p = standard_pool(true, 2);
    std::vector<GameObject*> before;
    for (const auto& r : p.pooled_lands_big()) before.push_back(r.get());
    ASSERT_EQ(before.size(), 4u);  // Big0 Big0 Big1 Big1
    for (GameObject* o : before) o->set_active(true);

    force_draw(2, 1);
    GameObject* grown1 = p.Get_Land_Big();
    ASSERT_NE(grown1, nullptr);
    EXPECT_EQ(grown1->name(), "Big1");
    auto big = p.pooled_lands_big();
    ASSERT_EQ(big.size(), 5u);
    EXPECT_EQ(big[2].get(), grown1) << "inserted at 1 x 2, the start of Big1's block";
    EXPECT_EQ(big[3].get(), before[2]);

    force_draw(2, 0);
    GameObject* grown0 = p.Get_Land_Big();
    ASSERT_NE(grown0, nullptr);
    big = p.pooled_lands_big();
    EXPECT_EQ(big[0].get(), grown0);
    EXPECT_EQ(big[1].get(), before[0]);
    EXPECT_EQ(big[2].get(), before[1]) << "the last Big0 copy now sits where Big1's block began";

    // Free only that Big0 copy: a draw of Big1 scans from position 2 and hands it out.
    before[1]->set_active(false);
    force_draw(2, 1);
    GameObject* got = p.Get_Land_Big();
    EXPECT_EQ(got, before[1]);
    EXPECT_EQ(got->name(), "Big0");
}

TEST_F(PoolNew, GetObstacleLooksAtTheFirstFiveEntriesOnly) {
    std::vector<GameObject*> obs;
    for (int i = 0; i < 6; ++i) obs.push_back(&w.create("Obstacle" + std::to_string(i)));
    MyPoolNew& p = make_pool([&](MyPoolNew& pl) {
        for (GameObject* o : obs) pl.obstacles.emplace_back(o);
    });
    for (int i = 0; i < 5; ++i) obs[size_t(i)]->set_active(true);
    obs[5]->set_active(false);
    EXPECT_EQ(p.GetObstacle(), nullptr) << "entry 5 is free but never handed out";
    obs[3]->set_active(false);
    EXPECT_EQ(p.GetObstacle(), obs[3]);
    EXPECT_FALSE(obs[3]->active_self()) << "the getter does not activate";
    // A shorter list is scanned to its end.
    p.obstacles.resize(2);
    obs[1]->set_active(false);
    EXPECT_EQ(p.GetObstacle(), obs[1]);
}

// After Switch2Cars two picks are listed twice; each car is handed out once, activated.
TEST_F(PoolNew, CarListedTwiceIsHandedOutOnce) {
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        engine.random().reseed(seed);
        std::vector<GameObject*> all;
        for (int i = 0; i < 5; ++i) {
            GameObject& c = w.create("Car" + std::to_string(i));
            c.set_active(false);
            all.push_back(&c);
        }
        MyPoolNew& p = make_pool([&](MyPoolNew& pl) {
            for (GameObject* c : all) pl.cars.emplace_back(c);
        });
        // Entries 0 and 1 now repeat later entries.
        EXPECT_NE(p.cars[0].get(), all[0]);
        EXPECT_NE(p.cars[1].get(), all[1]);
        std::set<GameObject*> handed;
        while (GameObject* c = p.GetRandomCar()) {
            EXPECT_TRUE(c->active_self());
            EXPECT_TRUE(handed.insert(c).second) << "handed out twice: " << c->name();
        }
        EXPECT_EQ(handed.size(), 3u) << "Car0 and Car1 left the list";
        EXPECT_EQ(handed.count(all[0]) + handed.count(all[1]), 0u);
        w.destroy(p.game_object());
        for (GameObject* c : all) w.destroy(*c);
        frame();
    }
}

// Passed-object rule: hidden when (player z - its z) > 10, checked every second.
TEST_F(PoolNew, DistanceCheckHidesOnlyActiveObjectsMoreThanTenBehind) {
    GameObject& exactly10 = w.create("Exactly10");
    GameObject& beyond = w.create("Beyond");
    GameObject& ahead = w.create("Ahead");
    GameObject& parent = w.create("Parent");
    GameObject& under = w.create("UnderInactiveParent", &parent.transform());
    exactly10.transform().set_position({0, 0, 0.5f});
    beyond.transform().set_position({0, 0, 0.49f});
    ahead.transform().set_position({3, 0, 40});
    under.transform().set_position({0, 0, -50});
    parent.set_active(false);
    MyPoolNew& p = make_pool([&](MyPoolNew& pl) {
        pl.physicsObjects = {&exactly10, &beyond, &ahead, &under};
    });
    move_player_z(10.5f);
    run(0.9f);
    EXPECT_TRUE(beyond.active_self()) << "first check after 1 s";
    run(0.2f);
    EXPECT_TRUE(exactly10.active_self()) << "exactly 10 behind stays";
    EXPECT_FALSE(beyond.active_self());
    EXPECT_TRUE(ahead.active_self());
    EXPECT_TRUE(under.active_self()) << "an already inactive object is left alone";
    beyond.set_active(true);
    run(1.0f);
    EXPECT_FALSE(beyond.active_self()) << "and again every second";
    (void)p;
}

// [SECTION] The earlier pool

class PoolOld : public test::WorldTest {};

TEST_F(PoolOld, GettersScanFromTheStartAndGrowByAppending) {
    GameObject& l100 = make_template("Land_100");
    GameObject& chick = make_template("Chicken");
    GameObject& wreck = make_template("BrokenCar");
    w.begin_batch();
    MyPoolOld& p = w.create("PoolOld").add_component<MyPoolOld>();
    p.Land_100 = &l100;
    p.chicken = &chick;
    p.brokenCar = &wreck;
    p.landPoolAmount = 2;
    p.animalPoolAmount = 3;
    p.obsPoolAmount = 1;
    w.end_batch();
    EXPECT_EQ(MyPoolOld::poolOld, &p);
    EXPECT_EQ(p.pooled_count(), 2u + 3u + 1u) << "templates not set make no copies";
    EXPECT_EQ(p.Get_Land_50(), nullptr);

    GameObject* a = p.Get_Land_100();
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->active_in_hierarchy());
    a->set_active(true);
    GameObject* b = p.Get_Land_100();
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    b->set_active(true);
    EXPECT_EQ(p.Get_Land_100(), nullptr);
    p.canGrow = true;
    GameObject* grown = p.Get_Land_100();
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(grown->active_in_hierarchy());
    EXPECT_EQ(p.pooled_count(), 7u);

    GameObject* o = p.GetObstacle();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->name(), "BrokenCar");
    // Brand-new copies every time, held by no list.
    GameObject* c1 = p.GiveRandomAnimal();
    GameObject* c2 = p.GiveRandomAnimal();
    ASSERT_TRUE(c1 && c2);
    EXPECT_NE(c1, c2);
    EXPECT_TRUE(c1->active_in_hierarchy());
    EXPECT_EQ(p.pooled_count(), 7u);
    EXPECT_NE(p.GiveRandomObstacle(), nullptr);
}

TEST_F(PoolOld, RunsItsOwnDistanceCheck) {
    GameObject& passed = w.create("Passed");
    GameObject& near = w.create("Near");
    passed.transform().set_position({0, 0, -11});
    near.transform().set_position({0, 0, -10});
    w.begin_batch();
    MyPoolOld& p = w.create("PoolOld").add_component<MyPoolOld>();
    p.physicsObjects = {&passed, &near};
    w.end_batch();
    run(1.05f);
    EXPECT_FALSE(passed.active_self());
    EXPECT_TRUE(near.active_self());
}

}  // namespace
}  // namespace qv
