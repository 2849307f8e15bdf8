// Scene builders. Start-up hands over to the menu after its delay; menu and run are
// still bare stages.
#include "scenes/scenes.h"

#include "platform/core/engine.h"

namespace qv {

namespace {
// Loads another scene after a delay, as the start-up scene's bank will.
class SceneHandover final : public Behaviour {
public:
    int next_scene = 1;
    float delay = 3.0f;
    void awake() override { scheduler().invoke(this, &SceneHandover::load_next, "LoadNext", delay); }
    void load_next() { Engine::current().load_scene(next_scene); }
};
}  // namespace

void register_scenes(Engine& engine, const GameSetup&) {
    engine.register_scene(0, "Startup", [](World& w) {
        auto& h = w.create("Startup").add_component<SceneHandover>();
        h.next_scene = 1;
    });
    engine.register_scene(1, "Menu", [](World& w) { w.create("Menu"); });
    engine.register_scene(2, "Run", [](World& w) { w.create("Run"); });
}

}  // namespace qv
