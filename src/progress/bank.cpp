// Bank: survives every scene load; loads the coins file at its first frame.
#include "progress/bank.h"

#include "progress/progress_manager.h"

namespace qv {

// Sets up the one lasting bank and, when SkipScene is set, moves on to scene 1 after sceneDelay.
// start() relies on ProgressManager::progress, which that class sets in its own awake().
void Bank::awake() {
    world().dont_destroy_on_load(game_object());
    myBank = this;
    Engine::current().add_dump_section(this);
    if (SkipScene) scheduler().invoke(this, &Bank::LoadMenu, "LoadMenu", float(sceneDelay));
}

void Bank::start() {
    ProgressManager::progress->LoadCoins();
    ProgressManager::progress->remove_stale_temps();
}

void Bank::on_destroy() {
    if (Engine::exists()) Engine::current().remove_dump_section(this);
    // Cleared only while it still points here, so a newer bank stays registered.
    if (myBank == this) myBank = nullptr;
}

void Bank::LoadMenu() { Engine::current().load_scene(1); }

void Bank::dump(JsonWriter& w) {
    w.begin_object();
    w.key("myMoney").value(myMoney);
    w.key("myTickets").value(myTickets);
    w.end_object();
}

}  // namespace qv
