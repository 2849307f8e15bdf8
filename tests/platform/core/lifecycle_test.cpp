// Lifecycle order, activation, copies and destruction: the rules pools and scenes rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace qv {
namespace {

// Steps append here as "tag:step" in the order they run, so comparing the whole vector checks both
// which steps ran and their order. As a global it outlives each test's engine, which is why the
// fixture empties it.
std::vector<std::string> g_log;

class Recorder : public Behaviour {
public:
    // Read at each call, not stored at creation. On a live object awake and on_enable run inside
    // add_component, so a tag assigned to its result comes too late for those two lines, which
    // still say "r".
    std::string tag = "r";
    void awake() override { g_log.push_back(tag + ":awake"); }
    void on_enable() override { g_log.push_back(tag + ":enable"); }
    void start() override { g_log.push_back(tag + ":start"); }
    void update() override { g_log.push_back(tag + ":update"); }
    void on_disable() override { g_log.push_back(tag + ":disable"); }
    void on_destroy() override { g_log.push_back(tag + ":destroy"); }
};

// Holds references into its own tree and outside it.
class Holder : public Behaviour {
public:
    Ref<GameObject> child;
    Ref<Recorder> recorder;
    Ref<GameObject> outside;
    // Hands each Ref field to the visitor in turn. The copy test below reads the same three fields
    // on the instantiated Holder: two must point into the copy and one must stay as it was.
    void visit_refs(RefVisitor& v) override {
        v(child);
        v(recorder);
        v(outside);
    }
};

class Lifecycle : public ::testing::Test {
protected:
    // Runs after the members below are constructed, so the log starts empty whatever was written
    // before the test body.
    void SetUp() override { g_log.clear(); }
    Engine engine;
    // Must stay below engine: members are initialised in declaration order, and this reference is
    // taken from the engine. Each test gets a fresh fixture, so no world is shared between tests.
    World& w = engine.world();
};

TEST_F(Lifecycle, CopyOfActiveTemplateRunsCreationAndEnableAtOnceThenPoolDisables) {
    GameObject& tmpl = w.create_template("Coin");
    // A template runs no steps, so here the tag is set before awake ever happens. The copy carries
    // "c" with it and logs "c:awake", not "r:awake".
    tmpl.add_component<Recorder>().tag = "c";
    EXPECT_TRUE(g_log.empty()) << "templates never run steps";

    GameObject& copy = w.instantiate(tmpl);
    EXPECT_EQ(g_log, (std::vector<std::string>{"c:awake", "c:enable"}));
    copy.set_active(false);  // what a pool does right after making it
    EXPECT_EQ(g_log.back(), "c:disable");

    g_log.clear();
    engine.step_frame(0.02f);
    EXPECT_TRUE(g_log.empty()) << "an inactive copy neither starts nor updates";
    // Enable is logged at once, while start is still owed because the copy was off during the
    // earlier frame. The next frame runs start and update together and the one after only update.
    copy.set_active(true);
    engine.step_frame(0.02f);
    engine.step_frame(0.02f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"c:enable", "c:start", "c:update", "c:update"}));
}

TEST_F(Lifecycle, StartRunsOnceBeforeFirstUpdateEvenAcrossReactivation) {
    GameObject& o = w.create("A");
    o.add_component<Recorder>();
    engine.step_frame(0.02f);
    // Switching off and on between two frames logs a disable and an enable at once, but does not
    // make start due again: the second frame goes straight to update.
    o.set_active(false);
    o.set_active(true);
    engine.step_frame(0.02f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"r:awake", "r:enable", "r:start", "r:update", "r:disable",
                                               "r:enable", "r:update"}));
}

TEST_F(Lifecycle, ActiveInHierarchyNeedsEveryParentAndDisableReachesEverythingBelow) {
    GameObject& root = w.create("Root");
    GameObject& mid = w.create("Mid", &root.transform());
    GameObject& leaf = w.create("Leaf", &mid.transform());
    // The leaf gets its recorder before mid does, so the expected order, mid then leaf, can't come
    // from the order of adding. It follows the hierarchy from the parent down.
    leaf.add_component<Recorder>().tag = "leaf";
    mid.add_component<Recorder>().tag = "mid";
    // Drops the awake and enable lines, which both recorders logged under the default tag.
    g_log.clear();

    root.set_active(false);
    EXPECT_FALSE(leaf.active_in_hierarchy());
    EXPECT_TRUE(leaf.active_self());
    EXPECT_EQ(g_log, (std::vector<std::string>{"mid:disable", "leaf:disable"}));

    g_log.clear();
    // Mid was already inactive through root, so switching it off changes only its own flag and
    // logs nothing. That flag then holds the branch back when root returns.
    mid.set_active(false);
    root.set_active(true);
    EXPECT_TRUE(g_log.empty()) << "mid is still off, so nothing below comes alive";
    EXPECT_FALSE(leaf.active_in_hierarchy());
    mid.set_active(true);
    EXPECT_TRUE(leaf.active_in_hierarchy());
    EXPECT_EQ(g_log, (std::vector<std::string>{"mid:enable", "leaf:enable"}));
}

TEST_F(Lifecycle, DisabledBehaviourRunsNoStepsAndStartsWhenFirstEnabled) {
    GameObject& o = w.create("A");
    auto& r = o.add_component<Recorder>();
    // Awake and enable ran inside add_component, so this logs a disable straight away. Start has
    // not run yet and stays due until the behaviour is enabled and a frame passes.
    r.set_enabled(false);
    engine.step_frame(0.02f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"r:awake", "r:enable", "r:disable"}));
    g_log.clear();
    r.set_enabled(true);
    engine.step_frame(0.02f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"r:enable", "r:start", "r:update"}));
}

TEST_F(Lifecycle, CopyIsIndependentAndInternalReferencesPointIntoIt) {
    GameObject& outside = w.create("Outside");
    GameObject& tmpl = w.create_template("Car");
    GameObject& wheel = w.create("Wheel", &tmpl.transform());
    auto& rec = wheel.add_component<Recorder>();
    auto& h = tmpl.add_component<Holder>();
    // Child and recorder lie inside the template's tree and outside does not, so one copy shows
    // both treatments of a reference.
    h.child = &wheel;
    h.recorder = &rec;
    h.outside = &outside;

    GameObject& copy = w.instantiate(tmpl, Vec3{1, 2, 3}, Quat{});
    auto* ch = copy.get_component<Holder>();
    ASSERT_NE(ch, nullptr);
    ASSERT_EQ(copy.transform().child_count(), 1);
    GameObject& copied_wheel = copy.transform().child(0).game_object();
    // Compares addresses: the copied Holder must see the new wheel and the new wheel's Recorder,
    // not the template's.
    EXPECT_EQ(ch->child.get(), &copied_wheel);
    EXPECT_EQ(ch->recorder.get(), copied_wheel.get_component<Recorder>());
    EXPECT_EQ(ch->outside.get(), &outside) << "references outside the copy stay";
    EXPECT_EQ(copy.transform().position(), (Vec3{1, 2, 3}));
    EXPECT_FALSE(copy.is_template());
    EXPECT_TRUE(tmpl.is_template());

    // Renaming the copied wheel must leave the template's wheel alone, which shows that the two
    // share no state for the name.
    copied_wheel.set_name("Changed");
    EXPECT_EQ(wheel.name(), "Wheel");
}

TEST_F(Lifecycle, DestroyIsDeferredAndRefsNoticeSlotReuse) {
    GameObject& o = w.create("Doomed");
    o.add_component<Recorder>();
    Ref<GameObject> ref(&o);
    // Only requests the destruction. The object, and any Ref to it, stays usable until step_frame
    // reaches the end of the frame, so code later in the same frame can still touch it.
    w.destroy(o);
    EXPECT_TRUE(ref) << "still there until the end of the frame";
    engine.step_frame(0.02f);
    EXPECT_FALSE(ref);
    EXPECT_EQ(g_log.back(), "r:destroy");
    GameObject& reuse = w.create("New");
    // The new object sits at the address of the destroyed one, so a Ref that compared addresses
    // alone would come back to life here. It has to tell the slot's successive occupants apart.
    EXPECT_EQ(&reuse, &o) << "the slot is reused";
    EXPECT_FALSE(ref) << "but the old handle stays dead";
}

TEST_F(Lifecycle, DelayedDestroyWaitsScaledTime) {
    GameObject& o = w.create("Later");
    Ref<GameObject> ref(&o);
    w.destroy(o, 0.5f);
    // At half speed each 0.02 s frame counts as 0.01 s. The 40 frames reach 0.40 s, short of the
    // 0.5 s delay; 11 more reach 0.51 s, one frame beyond the exact 50 so that float rounding
    // can't decide the result.
    engine.time().time_scale = 0.5f;
    for (int i = 0; i < 40; ++i) engine.step_frame(0.02f);  // 0.4 s scaled
    EXPECT_TRUE(ref);
    for (int i = 0; i < 11; ++i) engine.step_frame(0.02f);
    EXPECT_FALSE(ref);
}

TEST_F(Lifecycle, DeactivatingAnotherObjectInsideUpdateIsSafe) {
    class Killer : public Behaviour {
    public:
        Ref<GameObject> victim;
        void update() override {
            // The victim is unset during the first frame, so the Ref is tested before use.
            if (victim) victim->set_active(false);
        }
    };
    // The killer updates first, so the victim must not update after being switched off.
    GameObject& a = w.create("A");
    auto& killer = a.add_component<Killer>();
    GameObject& b = w.create("B");
    b.add_component<Recorder>();
    // Gets both start calls out of the way while the killer has no victim, so the next frame would
    // hold nothing but updates.
    engine.step_frame(0.02f);
    g_log.clear();
    killer.victim = &b;
    engine.step_frame(0.02f);
    // An "r:update" here would mean that the frame went on updating an object switched off earlier
    // in the same pass.
    EXPECT_EQ(g_log, (std::vector<std::string>{"r:disable"}));
}

TEST_F(Lifecycle, ReparentKeepsWorldPose) {
    GameObject& p = w.create("P");
    p.transform().set_position({10, 0, 0});
    // The parent is both moved and turned so that keeping local values would show. Local (1, 2, 3)
    // under this parent would lie at (13, 2, -1) in the world instead of (1, 2, 3).
    p.transform().set_rotation(Quat::euler(0, 90, 0));
    GameObject& c = w.create("C");
    c.transform().set_position({1, 2, 3});
    c.transform().set_parent(&p.transform());
    Vec3 pos = c.transform().position();
    EXPECT_NEAR(pos.x, 1, 1e-4);
    EXPECT_NEAR(pos.y, 2, 1e-4);
    EXPECT_NEAR(pos.z, 3, 1e-4);
    c.transform().set_parent(nullptr);
    EXPECT_NEAR(c.transform().position().z, 3, 1e-4);
}

TEST_F(Lifecycle, FindByTagSeesOnlyActiveLiveObjects) {
    GameObject& t = w.create_template("Tmpl");
    t.set_tag("Player");
    // The template holds the tag but must not be found, or game code would pick up an object that
    // never runs. Its copy inherits the tag and is found only while active.
    EXPECT_EQ(w.find_with_tag("Player"), nullptr);
    GameObject& copy = w.instantiate(t);
    EXPECT_EQ(w.find_with_tag("Player"), &copy);
    copy.set_active(false);
    EXPECT_EQ(w.find_with_tag("Player"), nullptr);
}

}  // namespace
}  // namespace qv
