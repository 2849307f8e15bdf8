// TaskManager. Only the day of the month is compared, as the device shows it: a set drawn
// on the 5th is still today's on the 5th of the next month, and any other day (a clock set
// back included) draws a new set and clears the day's counters.
#include "progress/task_manager.h"

#include <cstdio>

#include "platform/core/trace.h"
#include "platform/services/local_clock.h"
#include "platform/storage/prefs.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"

namespace qv {

namespace {
// Dereferenced without a test, so a preference store must be current before any method here that
// reads or writes the set is called.
Prefs& prefs() { return *Prefs::current(); }

// "DailyTaskType" + slot and the like; slot is 0-2.
struct SlotKey {
    // The longest prefix, "DailyTaskValue", has 14 characters; with one digit and the terminator
    // it takes 16 of the 24. snprintf would cut a longer key short rather than overflow.
    char buf[24];
    SlotKey(const char* prefix, int slot) { std::snprintf(buf, sizeof buf, "%s%d", prefix, slot); }
    // The view points into buf and is valid only as long as the SlotKey. The temporaries passed
    // below live until the end of the call's statement, which is enough.
    operator std::string_view() const { return buf; }
};

// Indexed by task type: 0 coins, 1 distance, 2 crashes. GettaskValue and CreateTaskString use the
// same numbers, so the order must not change.
const char* const kCounterKeys[3] = {"TodaysCoins", "TodaysDistance", "TodaysCrashes"};
}  // namespace

void TaskManager::awake() {
    tasker = this;
    Engine::current().add_dump_section(this);
}

void TaskManager::on_destroy() {
    if (Engine::exists()) Engine::current().remove_dump_section(this);
    // Cleared only if it still points here, so an old instance destroyed after a new one woke does
    // not wipe the new one's pointer.
    if (tasker == this) tasker = nullptr;
}

// [SECTION] The day's set

std::array<std::string, TaskManager::kSlots> TaskManager::InitTasks() {
    CheckDate();
    return GiveTaskStrings();
}

void TaskManager::CheckDate() {
    // An empty store reads as kNoDay, and 99 is no day of any month, so the first launch draws a
    // set too.
    if (prefs().get_int("TaskDay", kNoDay) != LocalClock::current().day_of_month()) SetTodaysTasks();
}

void TaskManager::SetTodaysTasks() {
    Prefs& p = prefs();
    // Progress is always read from these counters, so without the reset a new set would start with
    // the old set's progress.
    for (const char* k : kCounterKeys) p.set_int(k, 0);
    p.set_int("TaskDay", LocalClock::current().day_of_month());
    int a = rng().range(0, TotalTaskTypes);
    for (int i = 0; i < kSlots; ++i) {
        // Three steps in a row modulo 3 give each type exactly once, whatever the start: a = 2
        // gives 2, 0, 1. Only the order and the targets are random.
        int t = (a + i) % 3;
        p.set_int(SlotKey("DailyTaskType", i), t);
        p.set_int(SlotKey("DailyTaskValue", i), GettaskValue(t));
        p.set_int(SlotKey("ticketTaken", i), 0);
    }
}

int TaskManager::GettaskValue(int task) {
    const std::vector<int>* pool = task == 0 ? &coin : task == 1 ? &distance : task == 2 ? &crash : nullptr;
    // An unknown type or an empty pool gives the target 0, which a counter of 1 already passes.
    if (!pool || pool->empty()) return 0;
    return (*pool)[size_t(rng().range(0, int(pool->size())))];
}

// [SECTION] Reading the stored set

int TaskManager::SlotType(int i) { return prefs().get_int(SlotKey("DailyTaskType", i), 0); }
int TaskManager::SlotTarget(int i) { return prefs().get_int(SlotKey("DailyTaskValue", i), 0); }
bool TaskManager::TicketTaken(int i) { return prefs().get_int(SlotKey("ticketTaken", i), 0) != 0; }

int TaskManager::TodaysTaskProgressValue(int type) {
    if (type < 0 || type > 2) return 0;
    return prefs().get_int(kCounterKeys[type], 0);
}

std::string TaskManager::CreateTaskString(int type, int value) {
    std::string n = std::to_string(value);
    switch (type) {
        case 0: return "拾取" + n + " 金币";
        case 1: return "行驶 " + n + " Km距离";
        case 2: return "撞击 " + n + " 辆车";
        default: return " ";
    }
}

std::array<std::string, TaskManager::kSlots> TaskManager::GiveTaskStrings() const {
    std::array<std::string, kSlots> out;
    for (int i = 0; i < kSlots; ++i) out[size_t(i)] = CreateTaskString(SlotType(i), SlotTarget(i));
    return out;
}

std::array<bool, TaskManager::kSlots> TaskManager::CheckTaskProgress() const {
    std::array<bool, kSlots> done{};
    // Strictly greater: with a target of 20, a counter of 20 is not done yet and 21 is.
    for (int i = 0; i < kSlots; ++i) done[size_t(i)] = TodaysTaskProgressValue(SlotType(i)) > SlotTarget(i);
    return done;
}

std::string TaskManager::GiveTaskProgressText(int i, int t) const {
    // The counter follows `t` and the target follows `i`, so `t` should be SlotType(i) for the two
    // halves to belong together.
    return std::to_string(TodaysTaskProgressValue(t)) + "/" + std::to_string(SlotTarget(i));
}

// [SECTION] Tickets

bool TaskManager::PayTicket(int id) {
    if (id < 0 || id >= kSlots || TicketTaken(id)) return false;
    Bank& bank = *Bank::myBank;
    bank.myTickets += 1;
    // The coins file is saved before the slot is flagged. If the game stops between the two, the
    // slot still counts as unpaid and the ticket is not lost.
    ProgressManager::progress->SaveCoins();
    prefs().set_int(SlotKey("ticketTaken", id), 1);
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("ticket");
        l.integer("n", bank.myTickets).integer("slot", id);
        t.emit(l);
    }
    return true;
}

bool TaskManager::EndSetIfComplete() {
    for (bool d : CheckTaskProgress())
        if (!d) return false;
    // Nothing is drawn yet: the finished set stays readable until the next InitTasks finds 99 and
    // replaces it, even on the same day.
    prefs().set_int("TaskDay", kNoDay);
    return true;
}

// [SECTION] Dump

void TaskManager::dump(JsonWriter& w) {
    auto done = CheckTaskProgress();
    w.begin_array();
    for (int i = 0; i < kSlots; ++i) {
        int t = SlotType(i);
        w.begin_object();
        w.key("type").value(t);
        w.key("target").value(SlotTarget(i));
        w.key("progress").value(TodaysTaskProgressValue(t));
        w.key("done").value(done[size_t(i)]);
        w.key("collected").value(TicketTaken(i));
        w.end_object();
    }
    w.end_array();
}

}  // namespace qv
