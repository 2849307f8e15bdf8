// Daily tasks: the day's draw and its keys, the day rule over midnight, month ends and a
// clock set back, completion past the target, tickets paid once and kept through a kill.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "menu/menu_ui_manager.h"
#include "platform/core/engine.h"
#include "platform/ui/text.h"
#include "platform/core/log.h"
#include "platform/services/local_clock.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/prefs.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"
#include "progress/task_manager.h"

namespace qv {
namespace {

// Tests the daily tasks in two layers: TaskManager by itself, then the same rules seen through the
// menu's board. The two meet in the integer store, where TaskDay holds the day of the draw, the
// Todays counters hold the progress and the ticketTaken flags the payments; the tests write the
// counters directly in place of a run. A settable clock decides whether InitTasks keeps the draw
// or makes a new one. Each test calls open() first, and InitTasks, or the board's first frame, has
// to run before slots have types and targets.
LocalDateTime at(const char* s) {
    LocalDateTime t;
    EXPECT_TRUE(parse_local_date_time(s, t)) << s;
    return t;
}

class Tasks : public ::testing::Test {
protected:
    void SetUp() override {
        dir = (std::filesystem::temp_directory_path() /
               ("qv_tasks_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        // A folder of the same name may be left from a run that died, and its store would count as
        // an earlier start.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        set_persistent_data_path(dir);
        set_log_quiet(true);
        LocalClock::install(&clock);
    }
    void TearDown() override {
        LocalClock::install(nullptr);
        set_log_quiet(false);
        std::filesystem::remove_all(dir);
    }

    // The start-up scene's keepers and a menu's task manager, on a store of this test.
    void open(bool on_file = false) {
        // The old engine goes before the store its objects use, and both go before new ones are
        // made, so a file store is closed before it is opened again.
        engine.reset();
        prefs.reset();
        engine = std::make_unique<Engine>();
        // A fixed seed makes the draw the same on every run of the tests.
        engine->random().reseed(7);
        prefs = std::make_unique<Prefs>();
        // A failed ASSERT leaves only this function, so callers that need the store wrap open() in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(on_file ? prefs->open(dir + "/prefs.db") : prefs->open_in_memory());
        prefs->make_current();
        pm = &engine->world().create("ProgressManager").add_component<ProgressManager>();
        bank = &engine->world().create("Bank").add_component<Bank>();
        tm = &engine->world().create("Tasks").add_component<TaskManager>();
        // Coins and crashes have a single target each, so tests can rely on 50 and 3; distance has
        // two, and either may be drawn.
        tm->coin = {50};
        tm->distance = {120, 240};
        tm->crash = {3};
    }
    int get(const char* k, int def = 0) { return prefs->get_int(k, def); }
    void set(const char* k, int v) { prefs->set_int(k, v); }
    void counters(int coins, int dist, int crashes) {
        set("TodaysCoins", coins);
        set("TodaysDistance", dist);
        set("TodaysCrashes", crashes);
    }
    // The order of the types is drawn, so tests look up the slot by type: 0 for coins, 1 for
    // distance, 2 for crashes. -1 means that no slot holds the type.
    int slot_of(int type) {
        for (int i = 0; i < 3; ++i)
            if (TaskManager::SlotType(i) == type) return i;
        return -1;
    }

    std::string dir;
    double elapsed = 0;
    // The clock belongs to the fixture and not to open(), so time moved by elapsed or set() lasts
    // over a simulated restart. elapsed is declared before it because the clock reads it.
    SetClock clock{at("2024-03-05T10:00:00"), [this] { return elapsed; }};
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Prefs> prefs;
    ProgressManager* pm = nullptr;
    Bank* bank = nullptr;
    TaskManager* tm = nullptr;
};

TEST_F(Tasks, FirstBoardDrawsEachTypeOnceInRotatedOrderWithZeroCounters) {
    open();
    set("TodaysCoins", 400);  // left from an install that never drew
    auto texts = tm->InitTasks();
    EXPECT_EQ(get("TaskDay", 99), 5);
    // Only the first type is free; the others follow in turn modulo 3, so a first type of 2 gives
    // 2, 0, 1.
    int a = TaskManager::SlotType(0);
    ASSERT_GE(a, 0);
    ASSERT_LT(a, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TaskManager::SlotType(i), (a + i) % 3);
        EXPECT_FALSE(TaskManager::TicketTaken(i));
        EXPECT_EQ(texts[size_t(i)], TaskManager::CreateTaskString(TaskManager::SlotType(i), TaskManager::SlotTarget(i)));
    }
    EXPECT_EQ(TaskManager::SlotTarget(slot_of(0)), 50);
    EXPECT_TRUE(TaskManager::SlotTarget(slot_of(1)) == 120 || TaskManager::SlotTarget(slot_of(1)) == 240);
    EXPECT_EQ(TaskManager::SlotTarget(slot_of(2)), 3);
    EXPECT_EQ(get("TodaysCoins", -1), 0);
    EXPECT_EQ(get("TodaysDistance", -1), 0);
    EXPECT_EQ(get("TodaysCrashes", -1), 0);
    for (bool d : tm->CheckTaskProgress()) EXPECT_FALSE(d);
}

TEST_F(Tasks, TextsAsTheBoardShowsThem) {
    EXPECT_EQ(TaskManager::CreateTaskString(0, 50), "拾取50 金币");
    EXPECT_EQ(TaskManager::CreateTaskString(1, 120), "行驶 120 Km距离");
    EXPECT_EQ(TaskManager::CreateTaskString(2, 3), "撞击 3 辆车");
    // A type outside 0 to 2 gives a single space, not an empty string.
    EXPECT_EQ(TaskManager::CreateTaskString(5, 3), " ");
}

TEST_F(Tasks, SameDayAfterARestartKeepsTheDrawAndItsProgress) {
    ASSERT_NO_FATAL_FAILURE(open(true));
    tm->InitTasks();
    int types[3], targets[3];
    for (int i = 0; i < 3; ++i) types[i] = TaskManager::SlotType(i), targets[i] = TaskManager::SlotTarget(i);
    counters(12, 30, 1);
    elapsed = 13 * 3600;  // 23:00 the same day
    ASSERT_NO_FATAL_FAILURE(open(true));
    engine->random().reseed(99);  // a redraw would very likely differ
    tm->InitTasks();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TaskManager::SlotType(i), types[i]);
        EXPECT_EQ(TaskManager::SlotTarget(i), targets[i]);
    }
    EXPECT_EQ(get("TodaysCoins"), 12);
    EXPECT_EQ(tm->GiveTaskProgressText(slot_of(0), 0), "12/50");
}

TEST_F(Tasks, AnotherDayOfTheMonthRedrawsAndTheOldProgressIsGone) {
    struct Case { const char* drawn; const char* board; bool redraw; } cases[] = {
        {"2024-03-05T23:59:59", "2024-03-06T00:00:00", true},   // midnight
        {"2024-01-31T18:00:00", "2024-02-01T09:00:00", true},   // month end
        {"2024-02-29T12:00:00", "2024-03-01T12:00:00", true},   // leap day
        {"2024-03-10T09:00:00", "2024-03-09T09:00:00", true},   // clock set back a day
        {"2024-03-05T09:00:00", "2024-03-05T08:00:00", false},  // set back within the day
        {"2024-01-05T09:00:00", "2024-02-05T09:00:00", false},  // only the day of the month counts
    };
    for (auto& c : cases) {
        open();
        clock.set(at(c.drawn));
        tm->InitTasks();
        set("ticketTaken0", 1);
        // These counters pass even the largest targets, 50, 240 and 3, so every slot is complete
        // whatever was drawn.
        counters(500, 900, 40);
        ASSERT_TRUE(tm->CheckTaskProgress()[0]) << c.drawn;
        clock.set(at(c.board));
        tm->InitTasks();
        // This holds for the case without a redraw over a month as well, since 5 January and 5
        // February both store 5.
        EXPECT_EQ(get("TaskDay"), at(c.board).day) << c.board;
        EXPECT_EQ(get("TodaysCoins"), c.redraw ? 0 : 500) << c.board;
        EXPECT_EQ(TaskManager::TicketTaken(0), !c.redraw) << c.board;
        for (bool d : tm->CheckTaskProgress()) EXPECT_EQ(d, !c.redraw) << c.board;
    }
}

TEST_F(Tasks, ACounterMustPassTheTarget) {
    open();
    tm->InitTasks();
    int s = slot_of(0);
    set("TodaysCoins", 50);
    EXPECT_EQ(tm->GiveTaskProgressText(s, 0), "50/50");
    // Reaching the target is not enough: 50/50 is still open, and the coin that makes 51 completes
    // it.
    EXPECT_FALSE(tm->CheckTaskProgress()[size_t(s)]);
    set("TodaysCoins", 51);
    EXPECT_TRUE(tm->CheckTaskProgress()[size_t(s)]);
}

TEST_F(Tasks, ASlotsTicketPaysOnceAndAFullSetIsRedrawnAtOnce) {
    open();
    tm->InitTasks();
    bank->myTickets = 4;
    set("TodaysCoins", 51);
    int s = slot_of(0);
    EXPECT_TRUE(tm->PayTicket(s));
    // The first payment marks the slot as taken, so the second is refused; slot 3 is refused
    // because slots run from 0 to 2.
    EXPECT_FALSE(tm->PayTicket(s));
    EXPECT_FALSE(tm->PayTicket(3));
    EXPECT_EQ(bank->myTickets, 5);
    // Only the coin task is complete so far, so the set goes on and TaskDay keeps its day.
    EXPECT_FALSE(tm->EndSetIfComplete());
    EXPECT_EQ(get("TaskDay"), 5);

    counters(51, 999, 9);
    // Two of the three tickets are now paid, yet the set ends below: it is complete when all its
    // tasks are, whether or not each ticket was collected. The balance therefore finishes at 4 + 2
    // = 6.
    EXPECT_TRUE(tm->PayTicket((s + 1) % 3));
    EXPECT_TRUE(tm->EndSetIfComplete());
    // The marker matches no date, so the next InitTasks draws again although the day is still the
    // 5th.
    EXPECT_EQ(get("TaskDay"), TaskManager::kNoDay);
    tm->InitTasks();
    EXPECT_EQ(get("TaskDay"), 5);
    EXPECT_EQ(get("TodaysDistance"), 0);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(TaskManager::TicketTaken(i));
    EXPECT_EQ(bank->myTickets, 6);
}

TEST_F(Tasks, APaidTicketSurvivesAKillRightAfterTheTap) {
    ASSERT_NO_FATAL_FAILURE(open(true));
    tm->InitTasks();
    set("TodaysCrashes", 4);
    // Read before the fork. The child pays in its own copy of memory, so the parent's bank does
    // not change, and the extra ticket seen after reopening can only have come from disk.
    const int before = bank->myTickets;
    // Empties the output buffers, so that the child does not start with a copy of text still
    // waiting to be written.
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No destructors, no closing of the store: as if the process were killed.
        bool paid = TaskManager::tasker->PayTicket(slot_of(2));
        // The exit code brings the result back to the parent: 0 for paid, 3 for refused.
        _exit(paid ? 0 : 3);
    }
    int status = 0;
    // The child must have ended before the parent opens the same files again.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_NO_FATAL_FAILURE(open(true));
    engine->step_frame(1.0 / 60);  // the bank's first frame loads the coins file
    EXPECT_EQ(bank->myTickets, before + 1);
    EXPECT_TRUE(TaskManager::TicketTaken(slot_of(2)));
    // The taken flag was saved together with the ticket, so the tap cannot be repeated after the
    // restart for a second one.
    EXPECT_FALSE(tm->PayTicket(slot_of(2)));
}

// The board as MenuUIManager shows it: texts, progress, ticks and ticket buttons by slot.
class TaskBoard : public Tasks {
protected:
    void open_board(bool on_file = false) {
        ASSERT_NO_FATAL_FAILURE(open(on_file));
        GameObject& o = engine->world().create("UI");
        ui = &o.add_component<MenuUIManager>();
        for (int i = 0; i < 3; ++i) {
            ui->tasks.emplace_back(&engine->world().create("task").add_component<Text>());
            ui->taskProgs.emplace_back(&engine->world().create("prog").add_component<Text>());
            GameObject& tick = engine->world().create("tick");
            GameObject& button = engine->world().create("button");
            // Ticks and buttons start hidden, so one that shows later was switched on by the
            // board.
            tick.set_active(false);
            button.set_active(false);
            ui->ticks.emplace_back(&tick);
            ui->ticketButtons.emplace_back(&button);
        }
        ui->ticketText = &engine->world().create("ticketText").add_component<Text>();
        engine->step_frame(1.0 / 60);  // the interface's first frame refreshes the board
    }
    bool tick(int i) { return ui->ticks[size_t(i)]->active_self(); }
    bool button(int i) { return ui->ticketButtons[size_t(i)]->active_self(); }
    bool prog_shown(int i) { return ui->taskProgs[size_t(i)]->game_object().active_self(); }
    const std::string& prog(int i) { return ui->taskProgs[size_t(i)]->text(); }

    MenuUIManager* ui = nullptr;
};

TEST_F(TaskBoard, FirstStartShowsTheDrawWithNothingToCollect) {
    ASSERT_NO_FATAL_FAILURE(open_board());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ui->tasks[size_t(i)]->text(),
                  TaskManager::CreateTaskString(TaskManager::SlotType(i), TaskManager::SlotTarget(i)));
        EXPECT_EQ(prog(i), "0/" + std::to_string(TaskManager::SlotTarget(i)));
        EXPECT_FALSE(tick(i));
        EXPECT_FALSE(button(i));
    }
}

TEST_F(TaskBoard, ACompletedTaskPaysOneTicketAndThenShowsOnlyItsTick) {
    ASSERT_NO_FATAL_FAILURE(open_board());
    const int s = slot_of(0);
    set("TodaysCoins", 51);
    // Writing a counter does not touch the screen; the board shows it only when it is refreshed.
    ui->UpdateTaskText();
    EXPECT_TRUE(tick(s));
    EXPECT_TRUE(button(s));
    EXPECT_FALSE(prog_shown(s));
    const int before = bank->myTickets;
    ui->CollectTicket(s);
    ui->CollectTicket(s);  // a second tap that still reached the handler
    EXPECT_EQ(bank->myTickets, before + 1);
    EXPECT_EQ(ui->ticketText->text(), std::to_string(before + 1));
    EXPECT_FALSE(button(s));
    // A refresh must not bring the button back: the task is still complete, but its ticket is
    // marked as taken.
    ui->UpdateTaskText();
    EXPECT_TRUE(tick(s));
    EXPECT_FALSE(button(s));
}

TEST_F(TaskBoard, CollectingFromAFullSetDrawsTheNextAtOnceAndOldButtonsStillPay) {
    ASSERT_NO_FATAL_FAILURE(open_board());
    // All three tasks pass their targets, so the first ticket collected also ends the set.
    counters(51, 999, 9);
    ui->UpdateTaskText();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(button(i));
    const int before = bank->myTickets;
    ui->CollectTicket(0);
    // The set's end and the new draw both happen inside CollectTicket, so TaskDay is the 5th again
    // and the counters are already 0.
    EXPECT_EQ(get("TaskDay"), 5);
    EXPECT_EQ(get("TodaysCoins"), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(prog_shown(i));
        EXPECT_FALSE(tick(i));
        EXPECT_EQ(prog(i), "0/" + std::to_string(TaskManager::SlotTarget(i)));
    }
    EXPECT_TRUE(button(1));  // the old set's, still on screen
    ui->CollectTicket(1);
    EXPECT_EQ(bank->myTickets, before + 2);
    // The old button's payment is noted under slot 1 of the new set, while slot 2, not tapped,
    // stays open.
    EXPECT_TRUE(TaskManager::TicketTaken(1));
    EXPECT_FALSE(TaskManager::TicketTaken(2));
}

}  // namespace
}  // namespace qv
