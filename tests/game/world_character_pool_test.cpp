// MyObjectPool: lists made at the first frame, getters that never activate, growth only
// with canGrow, the sheriffs of scenes 6 and 8, and the ready-made power-box lists.
#include "world/my_object_pool.h"
#include "world_test_fixture.h"

namespace qv {
namespace {

using test::Probe;

// Gives the pool a template for each kind it copies, lets a test adjust it before the batch ends,
// and runs one frame so that the lists exist when make returns. Tests then take copies from the
// getters and switch them on or off by hand, because a copy counts as free for as long as it is
// inactive.
class CharacterPool : public test::WorldTest {
protected:
    void TearDown() override {
        // The static pointer outlives the test, so it is cleared here to keep the next test from
        // starting with this one's pool.
        MyObjectPool::myPool = nullptr;
        WorldTest::TearDown();
    }
    MyObjectPool& make(const std::function<void(MyObjectPool&)>& configure) {
        w.begin_batch();
        MyObjectPool& p = w.create("ObjectPool").add_component<MyObjectPool>();
        for (Ref<GameObject>* t : {&p.enemyBullet, &p.runner, &p.popo, &p.builder, &p.simple, &p.punk, &p.giant,
                                   &p.citizen, &p.emo, &p.beard, &p.nerd, &p.cool, &p.sheriff, &p.coin, &p.coinRed})
            *t = &make_template("Kind");
        p.runner->set_name("Runner");
        p.sheriff->set_name("Sheriff");
        // Runs after the defaults, so a test can override any of them; an empty function keeps
        // them all.
        if (configure) configure(p);
        w.end_batch();
        frame();  // the lists are made at the first frame
        return p;
    }
};

TEST_F(CharacterPool, FirstFrameMakesHiddenCopiesAndGettersHandOutWithoutActivating) {
    MyObjectPool& p = make([](MyObjectPool& q) { q.pooledRunnerAmount = 3; });
    EXPECT_EQ(MyObjectPool::myPool, &p);
    ASSERT_EQ(p.pooled_runners().size(), 3u);
    for (auto& r : p.pooled_runners()) {
        EXPECT_FALSE(r->active_self());
        EXPECT_EQ(r->name(), "Runner");
        EXPECT_EQ(r->get_component<Probe>()->disables, 1);
    }
    GameObject* a = p.GetRunner();
    ASSERT_EQ(a, p.pooled_runners()[0].get());
    EXPECT_FALSE(a->active_self()) << "the caller activates";
    EXPECT_EQ(p.GetRunner(), a) << "still free";
    a->set_active(true);
    // The first copy is active now, so the scan passes over it and stops at the second.
    EXPECT_EQ(p.GetRunner(), p.pooled_runners()[1].get());
    p.pooled_runners()[1]->set_active(true);
    p.pooled_runners()[2]->set_active(true);
    EXPECT_EQ(p.GetRunner(), nullptr) << "all out, no growth";
    // Kinds do not share a list: using up the runners leaves coins and bullets available.
    EXPECT_NE(p.GetCoin(), nullptr);
    EXPECT_NE(p.GetEnemyBullet(), nullptr);
}

TEST_F(CharacterPool, EmptyListGrowsOnlyWithCanGrow) {
    for (bool grow : {false, true}) {
        SCOPED_TRACE(grow);
        MyObjectPool& p = make([&](MyObjectPool& q) {
            q.pooledRunnerAmount = 0;
            q.canGrow = grow;
        });
        EXPECT_TRUE(p.pooled_runners().empty());
        GameObject* r = p.GetRunner();
        if (!grow) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->active_self()) << "a grown copy comes active, as made";
        EXPECT_EQ(p.pooled_runners().size(), 1u);
        // r is active and so not free, which makes this call grow the list again, from 1 to 2.
        EXPECT_NE(p.GetRunner(), r);
        EXPECT_EQ(p.pooled_runners().size(), 2u);
    }
}

TEST_F(CharacterPool, SheriffsOnlyInScenesSixAndEight) {
    for (int scene : {2, 6, 7, 8}) {
        SCOPED_TRACE(scene);
        // Must be current before make, whose first frame builds the lists.
        w.set_current_scene(scene);
        // Growth is on so that a null sheriff in scenes 2 and 7 means a refusal, not merely a
        // used-up list.
        MyObjectPool& p = make([](MyObjectPool& q) { q.canGrow = true; });
        bool has = scene == 6 || scene == 8;
        EXPECT_EQ(p.has_sheriffs(), has);
        GameObject* s = p.GetSheriff();
        if (has) {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->name(), "Sheriff");
            EXPECT_FALSE(s->active_self()) << "one of the five made copies";
        } else {
            EXPECT_EQ(s, nullptr) << "not even grown";
        }
    }
}

TEST_F(CharacterPool, ReadyMadeListsAreScannedButNeverGrown) {
    GameObject& b0 = w.create("Bomb0");
    GameObject& b1 = w.create("Bomb1");
    MyObjectPool& p = make([&](MyObjectPool& q) {
        // Even with growth on, the empty lists below give null and the bomb list stays at 2.
        q.canGrow = true;
        q.pooledBomb = {&b0, &b1};
    });
    EXPECT_EQ(p.GetBomb(), nullptr) << "both are active in the scene";
    b1.set_active(false);
    EXPECT_EQ(p.GetBomb(), &b1);
    EXPECT_EQ(p.GetXlr8(), nullptr) << "an empty list";
    EXPECT_EQ(p.GetShield(), nullptr);
    EXPECT_EQ(p.pooledBomb.size(), 2u);
}

}  // namespace
}  // namespace qv
