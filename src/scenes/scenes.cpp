// Scene builders. Start-up holds the bank, progress with the storage notice, the advert
// manager and the scene loader with the car templates, all surviving every load; then the
// menu diorama and the run.
#include "scenes/scenes.h"

#include "menu/ddol.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/storage/prefs.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"
#include "run/car_controller.h"
#include "run/player_maker.h"
#include "scenes/car_templates.h"
#include "scenes/games_panel_view.h"
#include "scenes/loading_overlay.h"
#include "scenes/menu/menu_scene.h"
#include "scenes/run_scene.h"
#include "scenes/sounds.h"
#include "scenes/storage_notice_view.h"
#include "scenes/title_card.h"
#include "scenes/video_panel_view.h"
#include "services/advert_manager.h"
#include "services/analytics_initial.h"
#include "services/could_masseging.h"
#include "services/remote_config.h"
#include "services/play_services.h"

namespace qv {


// Hands the engine three scene builders under build indices 0, 1 and 2; each runs later, when its
// scene is loaded, not during this call. The lambdas therefore copy the values they need out of
// the setup, which may be gone by then. The sound set is kept only as a pointer, so it must not be
// null and must outlive every scene load. Start-up goes first because it creates the services and
// car templates that stay alive through the later loads.
void register_scenes(Engine& engine, const GameSetup& setup) {
    const SoundSet* sounds = setup.sounds;
    int car = setup.selected_car;
    bool invincible = setup.invincible;
    engine.register_scene(0, "Startup", [sounds, car, invincible](World& w) {
        GameObject& progress = w.create("ProgressManager");
        progress.add_component<ProgressManager>();
        build_storage_notice(w, progress, sounds);
        Bank& bank = w.create("Bank").add_component<Bank>();
        bank.SkipScene = true;
        GameObject& play = w.create("PlayServices");
        play.add_component<PlayServices>();
        w.dont_destroy_on_load(play);
        build_games_panel(w, play, sounds);
        GameObject& remote = w.create("RemoteConfig");
        remote.add_component<RemoteConfig>();
        remote.add_component<AnalyticsInitial>();
        remote.add_component<CouldMasseging>();
        w.dont_destroy_on_load(remote);
        GameObject& ads = w.create("AdvertManager");
        ads.add_component<AdvertManager>();
        ads.add_component<DDOL>();
        build_video_panel(w, ads, sounds);
        GameObject& maker = w.create("PlayerMaker");
        auto& pm = maker.add_component<PlayerMaker>();
        maker.add_component<AudioSource>();
        build_loading_overlay(w, maker);
        CarTemplates cars = build_car_templates(w, *sounds);
        for (GameObject* c : cars.cars) {
            pm.realCars.emplace_back(c);
            if (invincible) c->get_component<CarController>()->immortal = true;
        }
        // An index outside the template list, including the default -1, leaves the player maker's
        // own selection untouched. With four cars, 0 to 3 would be accepted.
        if (car >= 0 && car < int(cars.cars.size())) pm.selectedCarId = car;
        // A negative car means none was forced, so the title card shows the saved selection, or
        // car 0 when there is no preference store or no saved value.
        const int shown = car >= 0 ? car : Prefs::current() ? Prefs::current()->get_int("SelectedCar", 0) : 0;
        build_title_card(w, float(bank.sceneDelay), shown);
    });
    MenuSceneOptions menu;
    menu.forced_car = car;
    menu.open_floopy = setup.floopy;
    // Every visit outranks the first visit when both flags are set, since the first test that
    // holds decides.
    menu.auto_play = setup.play_every_visit ? MenuAutoPlay::kEveryVisit
                     : setup.play           ? MenuAutoPlay::kFirstVisit
                                            : MenuAutoPlay::kNever;
    engine.register_scene(1, "Menu", [sounds, menu](World& w) { build_menu_scene(w, *sounds, menu); });
    engine.register_scene(2, "Run", [sounds](World& w) { build_run_scene(w, *sounds); });
}

}  // namespace qv
