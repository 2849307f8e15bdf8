// Scene builders. Start-up holds the bank, progress, the advert manager and the scene loader
// with the car templates, all surviving every load; then the menu diorama and the run.
#include "scenes/scenes.h"

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "menu/ddol.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"
#include "run/player_maker.h"
#include "scenes/car_templates.h"
#include "scenes/loading_overlay.h"
#include "scenes/menu/menu_scene.h"
#include "scenes/run_scene.h"
#include "scenes/sounds.h"
#include "services/advert_manager.h"

namespace qv {


void register_scenes(Engine& engine, const GameSetup& setup) {
    const SoundSet* sounds = setup.sounds;
    int car = setup.selected_car;
    engine.register_scene(0, "Startup", [sounds, car](World& w) {
        w.create("ProgressManager").add_component<ProgressManager>();
        w.create("Bank").add_component<Bank>().SkipScene = true;
        GameObject& ads = w.create("AdvertManager");
        ads.add_component<AdvertManager>();
        ads.add_component<DDOL>();
        GameObject& maker = w.create("PlayerMaker");
        auto& pm = maker.add_component<PlayerMaker>();
        maker.add_component<AudioSource>();
        build_loading_overlay(w, maker);
        CarTemplates cars = build_car_templates(w, *sounds);
        for (GameObject* c : cars.cars) pm.realCars.emplace_back(c);
        if (car >= 0 && car < int(cars.cars.size())) pm.selectedCarId = car;
    });
    MenuSceneOptions menu;
    menu.forced_car = car;
    menu.auto_play = setup.play_every_visit ? MenuAutoPlay::kEveryVisit
                     : setup.play           ? MenuAutoPlay::kFirstVisit
                                            : MenuAutoPlay::kNever;
    engine.register_scene(1, "Menu", [sounds, menu](World& w) { build_menu_scene(w, *sounds, menu); });
    engine.register_scene(2, "Run", [sounds](World& w) { build_run_scene(w, *sounds); });
}

}  // namespace qv
