// MenuUIManager's task board: TaskManager decides, the board shows. A ticket is paid at most
// once per slot of a set, however often its button is reached.
#include "menu/menu_ui_manager.h"

#include "platform/render/particle_system.h"
#include "platform/ui/text.h"
#include "progress/task_manager.h"

namespace qv {

namespace {
// Shows each task's text, progress and tick as TaskManager reports them, and turns a ticket button
// press into a payment. When that payment completes the set, the board is drawn again. The scene's
// lists are reached through slot(), which gives null for an index outside the list, so a short
// list just skips the widget.
template <class T>
T* slot(std::vector<Ref<T>>& refs, int i) {
    return i >= 0 && size_t(i) < refs.size() ? refs[size_t(i)].get() : nullptr;
}
void show(std::vector<Ref<GameObject>>& refs, int i, bool on) {
    if (GameObject* o = slot(refs, i)) o->set_active(on);
}
}  // namespace

void MenuUIManager::UpdateTaskText() {
    TaskManager* tm = TaskManager::tasker;
    if (!tm) return;
    auto texts = tm->InitTasks();
    auto done = tm->CheckTaskProgress();
    for (int i = 0; i < TaskManager::kSlots; ++i) {
        if (Text* t = slot(tasks, i)) t->set_text(texts[size_t(i)]);
        Text* prog = slot(taskProgs, i);
        if (prog) prog->set_text(tm->GiveTaskProgressText(i, TaskManager::SlotType(i)));
        // A slot that is not done keeps its widgets as they are: this pass can show a tick but not
        // take one away.
        if (!done[size_t(i)]) continue;
        if (!TaskManager::TicketTaken(i)) show(ticketButtons, i, true);
        if (prog) prog->game_object().set_active(false);
        show(ticks, i, true);
    }
}

void MenuUIManager::CollectTicket(int id) {
    TaskManager* tm = TaskManager::tasker;
    show(ticketButtons, id, false);
    // The button is already hidden here, so a refused payment leaves it hidden too.
    if (!tm || !tm->PayTicket(id)) return;
    UpdateTicketText();
    PlayTicketPs();
    if (!tm->EndSetIfComplete()) return;
    UpdateTaskText();
    for (int i = 0; i < TaskManager::kSlots; ++i) {
        if (Text* prog = slot(taskProgs, i)) prog->game_object().set_active(true);
        show(ticks, i, false);
    }
}

}  // namespace qv
