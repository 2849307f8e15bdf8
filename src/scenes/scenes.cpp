// Scene builders. Start-up holds the bank and progress, which hand over to the menu;
// menu and run are still bare stages.
#include "scenes/scenes.h"

#include "platform/core/engine.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"

namespace qv {

void register_scenes(Engine& engine, const GameSetup&) {
    engine.register_scene(0, "Startup", [](World& w) {
        w.create("ProgressManager").add_component<ProgressManager>();
        w.create("Bank").add_component<Bank>().SkipScene = true;
    });
    engine.register_scene(1, "Menu", [](World& w) { w.create("Menu"); });
    engine.register_scene(2, "Run", [](World& w) { w.create("Run"); });
}

}  // namespace qv
