// The task board's face on screen: a title and three rows, each with the task, its progress,
// a tick and a ticket button. Built on its own canvas under the board's prop, so the props'
// animator brings it in and out with the board. Objects are named by row ("tasks0",
// "taskProgs0", "ticks0", "ticketButtons0") for scripts. Set-up time only.
#pragma once

#include <array>

#include "platform/core/world.h"

namespace qv {

class Button;
class Text;

struct TaskPanel {
    GameObject* root = nullptr;  // the panel, inactive until the board pops up
    std::array<Text*, 3> tasks{}, taskProgs{};
    std::array<GameObject*, 3> ticks{}, ticketButtons{};
    std::array<Button*, 3> buttons{};
};

TaskPanel build_task_panel(World& w, Transform& parent);

}  // namespace qv
