// TaskManager: the day's three tasks and their tickets, all kept in the preference store.
// A set is drawn when the stored day differs from today's day of the month (or after all
// three tickets of a set were taken); runs add to the day's counters (ProgressManager).
// Lives in the menu scene; the task board of MenuUIManager presents what it says.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace qv {

class TaskManager : public Behaviour, public DumpSection {
public:
    static inline TaskManager* tasker = nullptr;
    static constexpr int kSlots = 3;
    static constexpr int kNoDay = 99;  // "TaskDay" of a set that must be redrawn

    // Target pools, set by the scene; each should hold at least one positive value.
    std::vector<int> coin{20, 35, 50};
    std::vector<int> distance{3, 5, 8};
    std::vector<int> crash{2, 3, 5};
    int TotalTaskTypes = 3;

    void awake() override;
    void on_destroy() override;

    // The day check, then the texts of the three slots.
    std::array<std::string, kSlots> InitTasks();
    std::array<std::string, kSlots> GiveTaskStrings() const;
    // True for each slot whose counter is past its target.
    std::array<bool, kSlots> CheckTaskProgress() const;
    // "counter/target" of slot `i` with task type `t`.
    std::string GiveTaskProgressText(int i, int t) const;

    // Pays slot `id`'s ticket into the bank and stores it with the coins file and the
    // slot's flag. False, paying nothing, for a slot whose ticket was already taken.
    bool PayTicket(int id);
    // After a ticket: marks a fully complete set for a redraw. True when it did.
    bool EndSetIfComplete();

    // The stored set, as the board and the dump read it.
    static int SlotType(int i);
    static int SlotTarget(int i);
    static bool TicketTaken(int i);
    static int TodaysTaskProgressValue(int type);
    static std::string CreateTaskString(int type, int value);

    const char* dump_name() const override { return "tasks"; }
    void dump(JsonWriter& w) override;

private:
    void CheckDate();
    void SetTodaysTasks();
    int GettaskValue(int task);
};

}  // namespace qv
