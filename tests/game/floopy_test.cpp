// Floopy in the menu scene of the whole game, headless: tickets, the how-to panel, flaps
// and the ceiling, pipes and the gap table, the crash with its payout and best score,
// leaving the arcade mid-game, the dump and trace, and a bot that shows it can be played.
#include <algorithm>
#include <cmath>

#include "app/floopy_bot.h"
#include "floopy/bird.h"
#include "floopy/floopy.h"
#include "menu/menu_manager.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"
#include "run_test_fixture.h"

namespace qv::test {
namespace {

using namespace floopy_layout;

// Input posted at the start of the next frame, and of the frame after (a press's release).
class Pad final : public InputDevice {
public:
    // The queue is moved out before anything runs, so a callback that queues more input adds to a
    // later frame and does not disturb the loop. Then the `after_` list moves up to be the next
    // frame's, which is how a release follows its press by one frame. The clear is needed because
    // a moved-from vector has no guaranteed content.
    void poll(Input& in) override {
        std::vector<std::function<void(Input&)>> now = std::move(next_);
        next_ = std::move(after_);
        after_.clear();
        for (auto& f : now) f(in);
    }
    void next(std::function<void(Input&)> f) { next_.push_back(std::move(f)); }
    void after(std::function<void(Input&)> f) { after_.push_back(std::move(f)); }
    // Drops input that was never delivered. The pad outlives the single test, and a queued
    // callback may hold a pointer to a test object that is gone.
    void clear() {
        next_.clear();
        after_.clear();
    }

private:
    std::vector<std::function<void(Input&)>> next_, after_;
};

// One game is started for the whole suite and shared through static members, while each test gets
// a fresh menu scene from SetUp. The pointers to the game and the bird belong to that scene and
// are looked up again after each load.
class FloopyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { open_game(); }
    static void TearDownTestSuite() { close_game(); }
    void SetUp() override {
        set_log_quiet(true);
        ASSERT_TRUE(app_) << "the game did not start";
        // A failed ASSERT inside a helper only leaves the helper. Wrapping the call makes the
        // failure end the caller as well, so helpers that assert are called this way throughout.
        ASSERT_NO_FATAL_FAILURE(fresh_menu());
    }
    void TearDown() override { set_log_quiet(false); }

    // [SECTION] The game

    static void open_game(const std::string& dir_name = "floopy") {
        // The folder is chosen once and kept, so a second opening finds the data saved by the
        // first.
        if (dir_.empty()) dir_ = run_temp_dir(dir_name);
        Options o;
        o.headless = true;
        o.data_dir = dir_ + "/data";
        o.trace = dir_ + "/trace.jsonl";
        o.seed = 99;
        o.seed_given = true;
        o.floopy = true;
        trace_path_ = o.trace;
        app_ = std::make_unique<GameApp>();
        std::string err;
        if (!app_->start(o, err)) {
            ADD_FAILURE() << err;
            // Leaves `app_` null, which SetUp checks, so each test reports that the game did not
            // start instead of using a half-started one.
            app_.reset();
            return;
        }
        app_->input().add_device(&pad_);
        just_opened_ = true;
        // Runs through the start-up scene in coarse steps, for at most 400 × 0.05 = 20 s of game
        // time. Missing the menu is no failure here, because `fresh_menu` loads scene 1 itself in
        // that case.
        for (int i = 0; i < 400 && Engine::current().world().current_scene() != 1; ++i) app_->frame(0.05);
    }
    static void close_game() {
        // The pad is taken out while the input that refers to it still exists; after the reset
        // there would be nothing to remove it from.
        if (app_) app_->input().remove_device(&pad_);
        app_.reset();
        pad_.clear();
    }
    // Restarts the app on the same data folder, as a player quitting and coming back.
    void restart_game() {
        // The old app is closed completely before the new one opens on the same folder. This path
        // does not go through `fresh_menu`, so coins, tickets and best score are what was loaded,
        // not what a test set.
        close_game();
        open_game();
        ASSERT_TRUE(app_);
        for (int i = 0; i < 300 && !find_game(); ++i) frame();
        game_ = find_game();
        ASSERT_NE(game_, nullptr);
    }

    // A fresh menu scene opened at the arcade, with `tickets` and no best score unless kept.
    void fresh_menu(bool reset_best = true, int tickets = 5) {
        pad_.clear();
        // Releases whatever the previous test may have left held down, since a key or button that
        // is still down could not give a new press. Key 0 is left out.
        pad_.next([](Input& in) {
            for (int k = 1; k < int(Key::kCount); ++k) in.post_key(Key(k), false);
            in.post_mouse_button(false, {0, 0});
        });
        frame();
        // A test that ended with the how-to panel open leaves time at scale 0, and the waits below
        // would then see no game time pass.
        Engine::current().time().time_scale = 1;
        if (reset_best) Prefs::current()->delete_key("FlippyScore");
        // The load is skipped only for the first test after opening, whose menu is still unused.
        // In a new test `game_` is null; on a second call within the same test it is set, and that
        // forces a reload.
        if (world().current_scene() != 1 || !just_opened_ || game_) {
            const double before = time().scene_load_time;
            PlayerMaker::pMaker->LoadScene(1);
            // The load time is what tells the new scene from the old, because the scene's index is
            // often 1 both before and after.
            for (int i = 0; i < 120 && time().scene_load_time == before; ++i) frame();
        }
        just_opened_ = false;
        // Waits until loading has finished, the game object exists and the menu's camera is at the
        // arcade. The order matters: `find_game()` must be known not to be null before its menu is
        // read.
        for (int i = 0; i < 300 && (PlayerMaker::pMaker->is_loading() || !find_game() || !find_game()->menuMan->AtFlappy);
             ++i)
            frame();
        ASSERT_NE(find_game(), nullptr);
        game_ = find_game();
        ASSERT_TRUE(game().menuMan->AtFlappy) << "--floopy opens the menu at the arcade";
        bird_ = game().bird->get_component<Bird>();
        ASSERT_NE(bird_, nullptr);
        // Set after the load so that loaded values cannot replace them. With 100 coins to begin
        // with, a game scoring 30 is expected to end at 130.
        Bank::myBank->myTickets = tickets;
        Bank::myBank->myMoney = 100;
        // Comes last, so the trace lines of the reload itself do not count in the test.
        mark_trace();
    }
    static Floopy* find_game() {
        GameObject* o = Engine::current().world().find("Floopy");
        return o ? o->get_component<Floopy>() : nullptr;
    }

    // Opens the how-to panel and taps it away; the game is running on return.
    void start_game() {
        // Needs the arcade in view and at least one ticket, which it spends: the usual 5 become 4.
        // A frame passes between opening the panel and the tap, as input from the frame that opens
        // it does not close it. Another passes after the tap so that the button is up again and
        // the test's next tap is a new press.
        game().StartHowTo();
        ASSERT_TRUE(game().howTo->active_self());
        frame();
        tap();
        frame();
        frame();  // the tap's release
        ASSERT_TRUE(game().running());
    }

    void frame(double dt = kFrame) { app_->frame(dt); }
    void run_for(double seconds, double dt = kFrame) {
        // Adding a half rounds to the nearest frame. A quotient such as 5.9999 would otherwise be
        // cut to 5 and lose one.
        for (int i = 0, n = int(seconds / dt + 0.5); i < n; ++i) frame(dt);
    }
    // A mouse press at the centre of the screen in the next frame, released the frame after.
    void tap() {
        pad_.next([](Input& in) {
            in.post_mouse_button(true, {float(in.screen_width()) / 2, float(in.screen_height()) / 2});
        });
        pad_.after([](Input& in) { in.post_mouse_button(false, in.pointer_position()); });
    }
    void key_press(Key k) {
        pad_.next([k](Input& in) { in.post_key(k, true); });
        pad_.after([k](Input& in) { in.post_key(k, false); });
    }
    // Trace lines are read from here on.
    void mark_trace() {
        // Flushes all open C output streams, so the file's size covers the lines written so far.
        // Without it, buffered lines would reach the file later and be taken for new ones.
        std::fflush(nullptr);
        trace_mark_ = std::filesystem::file_size(trace_path_);
    }

    // Puts the bird at local height y, at rest, in a running game.
    void hold_bird_at(float y) {
        // Gravity is left as it is, so with gravity on the height holds only until the next
        // physics step.
        Vec3 p = game().bird->transform().local_position();
        game().bird->transform().set_local_position({p.x, y, 0});
        game().birdRig->set_velocity({});
    }
    // Activates pair i with its centre at local (x, y).
    GameObject& show_pair(size_t i, float x, float y) {
        GameObject& p = *game().pipes[i];
        // The pair is placed before it is switched on, so it does not become active at its old
        // position.
        p.transform().set_local_position({x, y, 0});
        p.set_active(true);
        return p;
    }
    Collider& collider_of(GameObject& o) { return *o.get_component<Collider>(); }
    GameObject& gap_of(GameObject& pair) { return pair.transform().find("Gap")->game_object(); }

    Floopy& game() { return *game_; }
    Bird& bird() { return *bird_; }
    World& world() { return Engine::current().world(); }
    Time& time() { return Engine::current().time(); }
    int tickets() { return Bank::myBank->myTickets; }
    int money() { return Bank::myBank->myMoney; }
    // -1 stands for a score that was never stored, which is different from a stored 0.
    int best() { return Prefs::current()->get_int("FlippyScore", -1); }

    // Returns the lines since the last mark that contain all the given parts, in any order. This
    // is a plain text match, so keys are passed with their quotes and colons, exactly as the trace
    // writes them.
    std::vector<std::string> trace_lines(std::initializer_list<const char*> parts) {
        std::fflush(nullptr);
        std::string text = read_file(trace_path_);
        text.erase(0, std::min<size_t>(trace_mark_, text.size()));
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            bool all = true;
            for (const char* p : parts) all = all && line.find(p) != std::string::npos;
            if (all) out.push_back(line);
        }
        return out;
    }
    size_t sounds(const char* clip) {
        // The closing quote is part of the pattern, so a clip whose name merely begins with this
        // one is not counted.
        std::string c = std::string("\"clip\":\"") + clip + "\"";
        return trace_lines({"\"ev\":\"sound\"", c.c_str()}).size();
    }

    static inline std::unique_ptr<GameApp> app_;
    static inline Pad pad_;
    static inline std::string dir_, trace_path_;
    static inline bool just_opened_ = false;
    Floopy* game_ = nullptr;
    Bird* bird_ = nullptr;
    size_t trace_mark_ = 0;
};

// [SECTION] Tickets and the how-to panel

TEST_F(FloopyTest, NoTicketOrOutsideTheArcadeNeitherPanelNorGameStarts) {
    struct Case {
        const char* what;
        // The negative count shows that a test for exactly zero tickets would not do.
        int tickets;
        bool at_arcade;
    } cases[] = {{"no ticket left", 0, true}, {"a debt of tickets", -1, true}, {"camera elsewhere", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(fresh_menu(true, c.tickets));
        if (!c.at_arcade) game().menuMan->GoToIdle();
        game().StartHowTo();
        EXPECT_FALSE(game().howTo->active_self());
        EXPECT_TRUE(game().playButton->active_self());
        EXPECT_EQ(time().time_scale, 1.0f);
        // Calls the start directly as well, without the panel, so the game has to make its own
        // check of tickets and view.
        game().StartGame();
        frame();
        EXPECT_FALSE(game().running());
        EXPECT_EQ(tickets(), c.tickets);
        EXPECT_TRUE(trace_lines({"\"ev\":\"floopy\""}).empty());
    }
}

TEST_F(FloopyTest, PanelFreezesTheMenuAndATapStartsAGameForOneTicket) {
    game().StartHowTo();
    EXPECT_TRUE(game().howTo->active_self());
    EXPECT_FALSE(game().playButton->active_self());
    EXPECT_EQ(time().time_scale, 0.0f);
    // Frames go on here while game time stands still, so nothing that runs on game time could
    // close the panel.
    run_for(0.5);
    EXPECT_FALSE(game().running()) << "only a tap closes the panel";
    EXPECT_EQ(tickets(), 5);
    tap();
    frame();
    EXPECT_FALSE(game().howTo->active_self());
    EXPECT_EQ(time().time_scale, 1.0f);
    EXPECT_TRUE(game().running());
    EXPECT_FALSE(game().birdRig->is_kinematic());
    EXPECT_EQ(tickets(), 4);
    EXPECT_EQ(sounds("floopyStart"), 1u);
    EXPECT_FALSE(game().backButton && game().backButton->active_self());
    EXPECT_TRUE(game().hideSprites->active_self());
    EXPECT_EQ(trace_lines({"\"ev\":\"floopy\"", "\"what\":\"start\"", "\"score\":0"}).size(), 1u);
}

TEST_F(FloopyTest, KeyThatOpensThePanelDoesNotAlsoCloseIt) {
    // Space presses a focused play button in the same frame the game reads it as a tap.
    for (Key k : {Key::kSpace, Key::kUp}) {
        SCOPED_TRACE(std::string(key_name(k)));
        ASSERT_NO_FATAL_FAILURE(fresh_menu());
        key_press(k);
        // Queued for the same frame as the key and run after it, while input is still being
        // polled. When the game then updates, it sees a new press and an open panel together,
        // which is just the case that must not close it.
        pad_.next([this](Input&) { game().StartHowTo(); });
        frame();
        EXPECT_TRUE(game().howTo->active_self());
        // Long enough for the release to arrive, so the key press that follows counts as a new
        // one.
        run_for(0.1);
        EXPECT_TRUE(game().howTo->active_self());
        key_press(k);
        frame();
        EXPECT_TRUE(game().running()) << "a later press closes it";
    }
}

// [SECTION] Flapping

TEST_F(FloopyTest, TapsFlapOnlyBelowTheCeilingAndTiltTheBird) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    game().birdRig->set_use_gravity(false);  // so the height the tap meets is the one set
    // The limit itself is outside: 0.01 below the ceiling still flaps, exactly at it does not.
    struct Case {
        float y;
        bool flaps;
    } cases[] = {{0.0f, true}, {kFlapCeiling - 0.01f, true}, {kFlapCeiling, false}, {0.3f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.y);
        hold_bird_at(c.y);
        // The trace keeps growing within a test, so each case compares the count before and after
        // and not the total.
        const size_t jumps = sounds("jump");
        tap();
        frame(0.02);
        EXPECT_EQ(sounds("jump") - jumps, c.flaps ? 1u : 0u);
        EXPECT_EQ(game().birdRig->velocity().y > 0, c.flaps);
        // Delivers the release; without it the next case's press would find the button still down.
        frame(0.02);
    }
    // Every way of tapping flaps: a touch, the mouse, Space and Up.
    struct Way {
        const char* what;
        std::function<void()> press;
    } ways[] = {
        {"touch", [] {
             // The release has to carry the same touch number as the press, here 7, or the finger
             // would stay down for the cases after it.
             pad_.next([](Input& in) { in.post_touch_down(7, {100, 100}); });
             pad_.after([](Input& in) { in.post_touch_up(7); });
         }},
        {"mouse", [this] { tap(); }},
        {"Space", [this] { key_press(Key::kSpace); }},
        {"Up", [this] { key_press(Key::kUp); }},
    };
    for (const Way& wy : ways) {
        SCOPED_TRACE(wy.what);
        hold_bird_at(0);
        const size_t jumps = sounds("jump");
        wy.press();
        frame(0.02);
        EXPECT_EQ(sounds("jump") - jumps, 1u);
        frame(0.02);
    }
    // A flap tilts the nose up, and a quarter second later it tips down.
    game().birdRig->set_use_gravity(true);
    hold_bird_at(0);
    tap();
    frame();
    run_for(0.15);
    // Angles are expected between 0 and 360, so a roll of -10 degrees reads as 350. Below 350
    // means tilted up by more than 10 degrees, and above 180 rules out a small nose-down angle
    // such as 20.
    EXPECT_LT(game().bird->transform().local_rotation().euler_angles().z, 360 - 10.0f);
    EXPECT_GT(game().bird->transform().local_rotation().euler_angles().z, 180.0f) << "nose up is a negative roll";
    // Put back at height 0 and at rest, the bird falls for half a second without a flap. Nose down
    // then reads as a small positive angle.
    hold_bird_at(0);
    run_for(0.5);
    float z = game().bird->transform().local_rotation().euler_angles().z;
    EXPECT_GT(z, 10.0f);
    EXPECT_LT(z, 180.0f);
}

TEST_F(FloopyTest, TapInTheFrameOfAPipeHitDoesNotFlapAndPaysTheCrashScore) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    // Two pipes at 10 points each make 20, so the 100 coins become 120 at the crash.
    game().AddScore();
    game().AddScore();
    hold_bird_at(0.1f);
    // The upper pipe sits `gap()` above its pair's centre. A centre at the bird's height minus the
    // gap plus 0.2 therefore puts that pipe's origin 0.2 above the bird, at the same x.
    const Vec3 b = game().bird->transform().local_position();
    // The upper pipe over the bird: it is hit in the next physics step.
    show_pair(0, b.x, b.y - game().gap() + 0.2f);
    const size_t jumps = sounds("jump");
    tap();
    frame(0.02);  // exactly one physics step, then the bird's frame step
    EXPECT_TRUE(game().IsDead);
    EXPECT_EQ(sounds("jump"), jumps);
    EXPECT_LE(game().birdRig->velocity().y, 0.0f);
    EXPECT_EQ(money(), 120);
    EXPECT_EQ(trace_lines({"\"what\":\"die\"", "\"score\":20"}).size(), 1u);
}

// [SECTION] Pipes, ground and the gap table

TEST_F(FloopyTest, PipesSpawnInTheirBandScrollAndAreRecycled) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    // Out of the pipes' way, and still.
    game().birdRig->set_use_gravity(false);
    game().bird->transform().set_local_position({1.0f, 0.6f, 0});
    // Together with the 0.2 s below, this brackets the first spawn: nothing at 2.9 s, one pair at
    // 3.1 s.
    run_for(2.9);
    for (auto& p : game().pipes) EXPECT_FALSE(p->active_self()) << "the first spawn comes after 3 s";
    run_for(0.2);
    ASSERT_TRUE(game().pipes[0]->active_self());
    Vec3 p0 = game().pipes[0]->transform().local_position();
    // The pair has been scrolling since it appeared, so its distance from the spawn point may be
    // up to a quarter second of travel.
    EXPECT_NEAR(p0.x, kPipeSpawnX, game().pipeSpeed * 0.25f);
    // Every later spawn takes the first inactive pair and draws its height in the band.
    float highest = -1, lowest = 1;
    int recycled = 0;
    // Remembers each pair's state in the frame before. It has room for eight pairs, so the game
    // may not have more.
    bool was_active[8] = {};
    for (int f = 0; f < 60 * 30; ++f) {
        frame();
        for (size_t i = 0; i < game().pipes.size(); ++i) {
            GameObject& p = *game().pipes[i];
            Vec3 at = p.transform().local_position();
            if (p.active_self()) {
                // Pipes move towards larger x. The small margin allows for a pair that stands
                // right at the limit in the frame it is looked at.
                EXPECT_LE(at.x, kPipeRecycleX + 0.01f);
                highest = std::max(highest, at.y);
                lowest = std::min(lowest, at.y);
                EXPECT_NEAR(game().Upipe[i]->transform().local_position().y, game().gap(), 1e-6f);
            } else if (was_active[i]) {
                // Going from active to inactive counts as one recycling. A pair that is switched
                // off keeps its last position, so x still shows that it had passed the limit.
                ++recycled;
                EXPECT_GT(at.x, kPipeRecycleX);
            }
            was_active[i] = p.active_self();
        }
        // Cancels any speed the bird may have picked up, so it stays clear of the pipes for the
        // whole half minute.
        game().birdRig->set_velocity({});
    }
    EXPECT_TRUE(game().running());
    EXPECT_GE(recycled, 10);
    EXPECT_LE(highest, kPipeCentreRange);
    EXPECT_GE(lowest, -kPipeCentreRange);
    // The band is twice `kPipeCentreRange` wide, so a spread of more than half of it is asked for.
    // A constant height would give a spread of 0.
    EXPECT_GT(highest - lowest, kPipeCentreRange) << "heights are drawn, not fixed";
}

TEST_F(FloopyTest, EverySpawnSkippedWhileAllPairsAreInView) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    // All pairs stand close together, high above the bird, and with the speed at 0 none of them
    // reaches the recycling limit. Five seconds go past the first spawn at 3 s; had it taken an
    // active pair, that pair's x would have moved away from its place here.
    for (size_t i = 0; i < game().pipes.size(); ++i) show_pair(i, -0.2f - 0.01f * float(i), 0.9f);
    game().pipeSpeed = 0;
    hold_bird_at(kBirdHome.y);
    game().bird->get_component<Rigidbody>()->set_use_gravity(false);
    run_for(5);
    for (size_t i = 0; i < game().pipes.size(); ++i)
        EXPECT_NEAR(game().pipes[i]->transform().local_position().x, -0.2f - 0.01f * float(i), 1e-6f);
}

TEST_F(FloopyTest, GapTableAppliesToTheFirstThreePairsAtOnceAndResetsAtTheNextPanel) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    ASSERT_GE(game().pipes.size(), 3u);
    // One pair is already in view, so the loop shows that a new gap also reaches a pair on its way
    // and not just the next spawn.
    show_pair(1, 0.1f, 0.05f);
    // The gap changes at certain scores and holds between them: 100 brings 0.76 and 110 keeps it,
    // while 600 still has the 0.625 that came at 500.
    struct Step {
        int score;
        float gap;
    } steps[] = {{90, 0.78f}, {100, 0.76f}, {110, 0.76f}, {200, 0.72f}, {300, 0.68f},
                 {400, 0.65f}, {500, 0.625f}, {600, 0.625f}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "score " << s.score);
        while (game().score < s.score) game().AddScore();
        EXPECT_FLOAT_EQ(game().gap(), s.gap);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(game().Upipe[i]->transform().local_position().y, s.gap);
            EXPECT_FLOAT_EQ(game().Lpipe[i]->transform().local_position().y, -s.gap);
        }
    }
    // -1 means that the table has nothing for this score. It is no gap to apply.
    EXPECT_FLOAT_EQ(floopy_gap_for_score(550), -1);
    game().GameOver();
    // Waits out the reset, which comes 2 s after the crash. The crash has also moved the camera
    // away, so the arcade must be opened again before the panel can be.
    run_for(2.1);
    game().menuMan->GoToFloopy();
    game().StartHowTo();
    EXPECT_FLOAT_EQ(game().gap(), kNewGameGap);
    EXPECT_FLOAT_EQ(game().Upipe[2]->transform().local_position().y, kNewGameGap);
}

TEST_F(FloopyTest, GroundScrollsWithThePipesAndWrapsAndStopsAtTheCrash) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    Transform& g = game().ground->transform();
    // So close to 0 that a single frame of scrolling carries the ground past it.
    g.set_local_position({-0.001f, 0, 0});
    hold_bird_at(0.1f);
    frame();
    EXPECT_FLOAT_EQ(g.local_position().x, kGroundStartX) << "past 0 it jumps back";
    run_for(0.5);
    const float x = g.local_position().x;
    EXPECT_NEAR(x - kGroundStartX, game().pipeSpeed * 0.5f, game().pipeSpeed * 0.05f);
    game().GameOver();
    // One second stays short of the reset at 2 s, which would move the ground back to its start
    // and hide whether it had stopped.
    run_for(1);
    EXPECT_FLOAT_EQ(g.local_position().x, x) << "a crash freezes the scenery";
}

// [SECTION] The crash

TEST_F(FloopyTest, FirstGameScoringThirtyPaysThirtyKeepsItAsBestAndSavesTheTicket) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    for (int i = 0; i < 3; ++i) game().AddScore();
    EXPECT_EQ(sounds("floopyPipe"), 3u);
    EXPECT_EQ(trace_lines({"\"what\":\"pipe\""}).size(), 3u);
    // Counted just before the crash, so that exactly one more file write can be asked for
    // afterwards.
    const size_t files = trace_lines({"\"ev\":\"file\""}).size();
    game().GameOver();
    EXPECT_EQ(best(), 30);
    EXPECT_EQ(money(), 130);
    EXPECT_EQ(tickets(), 4);
    // The crash sets the score back to 0, so the payout and the best score have to be taken from
    // it before that.
    EXPECT_EQ(game().score, 0);
    EXPECT_EQ(trace_lines({"\"ev\":\"file\""}).size(), files + 1) << "coins and tickets saved";
    EXPECT_EQ(sounds("floopyDie"), 1u);
    EXPECT_EQ(sounds("coinRain"), 1u);
    EXPECT_EQ(game().coinPs->particle_count(), 30) << "one coin per point";
    EXPECT_FALSE(game().menuMan->AtFlappy) << "the camera leaves the arcade at once";
    EXPECT_TRUE(game().menuMan->IsZoomedOut);
    EXPECT_FALSE(game().hideSprites->active_self());
}

TEST_F(FloopyTest, BestScoreIsOnlyRaised) {
    // Equal scores count as no improvement: 30 against a stored 30 writes nothing. A first game
    // with 0 points writes nothing either, so the key stays missing and reads as -1.
    struct Case {
        int stored;  // -1: never written
        int scored;
        int best;
        bool written;
    } cases[] = {{-1, 0, -1, false}, {-1, 30, 30, true}, {30, 30, 30, false}, {50, 30, 50, false}, {20, 40, 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << ", scored " << c.scored);
        ASSERT_NO_FATAL_FAILURE(fresh_menu());
        if (c.stored >= 0) Prefs::current()->set_int("FlippyScore", c.stored);
        // Marks again after storing the old best score, because that write shows up in the trace
        // as well and would be counted as the game's own.
        mark_trace();
        ASSERT_NO_FATAL_FAILURE(start_game());
        while (game().score < c.scored) game().AddScore();
        game().GameOver();
        EXPECT_EQ(best(), c.best);
        EXPECT_EQ(trace_lines({"\"ev\":\"pref\"", "FlippyScore"}).size(), c.written ? 1u : 0u);
    }
}

TEST_F(FloopyTest, CrashPaysOnceAndLaterTriggersAreIgnored) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    game().AddScore();
    // No taps: the bird falls onto the ground, which ends the game.
    for (int i = 0; i < 240 && game().running(); ++i) frame();
    ASSERT_TRUE(game().IsDead);
    EXPECT_EQ(money(), 110);
    GameObject& pair = show_pair(0, 0.2f, 0);
    // The triggers are called by hand, one that would score and one that would crash the bird.
    // After the crash neither may change the coins, the score or the trace.
    bird().on_trigger_enter(collider_of(gap_of(pair)));
    bird().on_trigger_enter(collider_of(*game().Upipe[0]));
    run_for(1.5);  // the bird lies on the ground, touching the deadly strip
    EXPECT_EQ(money(), 110);
    EXPECT_EQ(game().score, 0);
    EXPECT_EQ(trace_lines({"\"what\":\"die\""}).size(), 1u);
    EXPECT_EQ(sounds("floopyDie"), 1u);
}

TEST_F(FloopyTest, ResetComesTwoSecondsAfterTheCrashAndTheBobAfterTwoAndAHalf) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    show_pair(0, 0.0f, 0.1f);
    game().GameOver();
    EXPECT_FALSE(game().playButton->active_self());
    // Stops just short of 2 s, and the 0.2 s below goes just past it, so the reset is pinned to
    // that window.
    run_for(1.9);
    EXPECT_FALSE(game().playButton->active_self());
    EXPECT_TRUE(game().pipes[0]->active_self()) << "pipes stay where they were until the reset";
    run_for(0.2);
    EXPECT_TRUE(game().playButton->active_self());
    EXPECT_FALSE(game().pipes[0]->active_self());
    EXPECT_TRUE(game().birdRig->is_kinematic());
    EXPECT_FLOAT_EQ(game().birdRig->drag(), 10);
    Vec3 home = game().bird->transform().local_position();
    EXPECT_NEAR(home.x, kBirdHome.x, 1e-5f);
    EXPECT_NEAR(home.y, kBirdHome.y, 1e-5f);
    EXPECT_FLOAT_EQ(game().ground->transform().local_position().x, kGroundStartX);
    // Brings the time since the crash to 2.6 s, just after the bob begins, so the bird's rest
    // before it is not measured.
    run_for(0.5);
    // The bounds start outside the expected range, so the first height replaces both. The 240
    // frames must cover both ends of the swing, from 0.184 to 0.244, which is 0.03 to either side
    // of 0.214.
    float lo = 1, hi = -1;
    for (int i = 0; i < 240; ++i) {
        frame();
        float y = game().bird->transform().local_position().y;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    EXPECT_NEAR(lo, 0.184f, 0.003f);
    EXPECT_NEAR(hi, 0.244f, 0.003f);
}

// [SECTION] Leaving the arcade

TEST_F(FloopyTest, LeavingTheArcadeMidGameEndsItAsACrash) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    game().AddScore();
    game().menuMan->GoToIdle();
    // The game notices in its own update that the camera has left, so the crash is there only
    // after a frame.
    frame();
    EXPECT_TRUE(game().IsDead);
    EXPECT_EQ(money(), 110) << "paid what it scored";
    EXPECT_EQ(tickets(), 4);
    EXPECT_TRUE(game().menuMan->IsZoomedOut);
    // Another view opened before the reset is not pulled back to the overview.
    game().menuMan->GoToShop();
    // Goes past the reset at 2 s, the moment at which a late return to the overview would show.
    run_for(2.5);
    EXPECT_FALSE(game().menuMan->IsZoomedOut);
    EXPECT_TRUE(game().menuMan->AtShop);
    const size_t jumps = sounds("jump");
    tap();
    run_for(0.1);
    EXPECT_EQ(sounds("jump"), jumps) << "taps in the menu do not flap an unseen bird";
}

TEST_F(FloopyTest, LeavingTheArcadeUnderThePanelUnfreezesTheMenuAndKeepsTheTicket) {
    game().StartHowTo();
    ASSERT_EQ(time().time_scale, 0.0f);
    game().menuMan->GoToIdle();
    // The game has to notice the change of view in this frame even though time is still at scale
    // 0; otherwise nothing would set it going again.
    frame();
    EXPECT_EQ(time().time_scale, 1.0f);
    EXPECT_FALSE(game().howTo->active_self());
    EXPECT_TRUE(game().playButton->active_self());
    EXPECT_EQ(tickets(), 5);
    // The panel is gone, so this tap must not be taken as the one that closes it and starts a
    // game.
    tap();
    run_for(0.2);
    EXPECT_FALSE(game().running());
}

// [SECTION] The picture on the arcade

TEST_F(FloopyTest, ArcadeScreenShowsWhatTheGamesOwnCameraFilms) {
    GameObject* cam_obj = world().find("FloopyCam");
    ASSERT_NE(cam_obj, nullptr);
    Camera& cam = *cam_obj->get_component<Camera>();
    ASSERT_TRUE(cam.target_texture());
    const int layer = game().game_object().layer();
    // Equality and not a bit test: the mask must hold this layer's bit and no other.
    EXPECT_EQ(cam.culling_mask(), 1u << layer) << "it films the game's world only";
    EXPECT_EQ(game().bird->layer(), layer);
    GameObject* screen = world().find("FloopyScreen");
    ASSERT_NE(screen, nullptr);
    Material m(screen->get_component<MeshRenderer>()->material());
    EXPECT_EQ(m.texture(), cam.target_texture());
    Camera* menu_cam = Camera::main();
    ASSERT_NE(menu_cam, nullptr);
    EXPECT_EQ(menu_cam->culling_mask() & (1u << layer), 0u) << "the menu's camera never draws the game's world";
    EXPECT_LT(cam.depth(), menu_cam->depth()) << "filmed before the frame shows it";
}

// [SECTION] Observability and the restart

TEST_F(FloopyTest, DumpTellsRunningScoreBestAndTickets) {
    // Higher than the 10 points scored below, so the dump has to tell the running score and the
    // stored best apart.
    Prefs::current()->set_int("FlippyScore", 70);
    ASSERT_NO_FATAL_FAILURE(start_game());
    game().AddScore();
    std::string path = dir_ + "/dump.json";
    ASSERT_TRUE(app_->write_dump(path));
    std::string d = read_file(path);
    auto at = d.find("\"floopy\":{");
    ASSERT_NE(at, std::string::npos);
    // Cuts out the text up to the first closing brace, so a `score` or `tickets` elsewhere in the
    // dump cannot satisfy the checks. This relies on the section holding no nested object.
    std::string f = d.substr(at, d.find('}', at) - at);
    for (const char* part : {"\"running\":true", "\"score\":10", "\"best\":70", "\"tickets\":4"})
        EXPECT_NE(f.find(part), std::string::npos) << part << " in " << f;
}

TEST_F(FloopyTest, BestScoreIsKeptAcrossARestart) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    for (int i = 0; i < 4; ++i) game().AddScore();
    game().GameOver();
    // Copied before the restart, because afterwards `money()` and `tickets()` read the new app's
    // values.
    const int coins = money(), left = tickets();
    ASSERT_NO_FATAL_FAILURE(restart_game());
    EXPECT_EQ(best(), 40);
    EXPECT_EQ(money(), coins) << "the payout reached the coins file";
    EXPECT_EQ(tickets(), left) << "and so did the spent ticket";
}

TEST_F(FloopyTest, BotPlaysThroughTheEarlyGaps) {
    // Through the real pipes and triggers: flapping below the next gap's centre passes them.
    FloopyBot bot(1);
    // The bot opens the panel and plays through this device alone, so the test does not call
    // `start_game`. It is a local object and has to be removed before the test ends, or the shared
    // input would keep a device that no longer exists.
    app_->input().add_device(&bot);
    run_for(40);
    app_->input().remove_device(&bot);
    EXPECT_EQ(trace_lines({"\"what\":\"start\""}).size(), 1u);
    EXPECT_GE(trace_lines({"\"what\":\"pipe\""}).size(), 15u);
    // Fifteen pipes at 10 points are 150. If the game is over by now, its result is the first
    // entry in the bot's scores; that is looked up only when no game is running.
    EXPECT_TRUE(game().running() || bot.scores().at(0) >= 150);
}

}  // namespace
}  // namespace qv::test
