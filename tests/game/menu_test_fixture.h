// The menu scene in the suite's headless game: each test loads a fresh menu through the
// scene loader, as the HUD's 菜单 button does, from a fresh garage (no garage file, no
// stored selection) unless it asks otherwise.
#pragma once

#include <filesystem>

#include "menu/camera_handler.h"
#include "menu/car_menu_id.h"
#include "menu/cars_manager.h"
#include "menu/menu_manager.h"
#include "menu/menu_ui_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/constant_force.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/storage/data_folder.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"
#include "run_test_fixture.h"

namespace qv::test {

class MenuTest : public RunTest {
protected:
    static std::string data_file(const char* name) { return persistent_data_path() + "/" + name; }

    // `keep_saves` keeps the garage and coins files and the stored selection of the last test.
    void start_menu(std::vector<std::pair<std::string, int32_t>> prefs = {}, bool keep_saves = false) {
        ASSERT_NO_FATAL_FAILURE(ensure_game());
        settle();
        Prefs& p = *Prefs::current();
        if (!keep_saves) {
            for (const char* k : {"SelectedCar", "MinCars", "HasRated", "TotalDriveTime", "longestDist"})
                p.delete_key(k);
            std::filesystem::remove(data_file("SaveGame.harambe"));
            std::filesystem::remove(data_file("Coins.pepe"));
            Bank::myBank->myMoney = 1000;
            Bank::myBank->myTickets = 10;
        }
        for (const auto& [k, v] : prefs) p.set_int(k, v);
        mark_trace();
        const double loaded_before = time().scene_load_time;
        maker().LoadScene(1);
        for (int i = 0; i < 60 && time().scene_load_time == loaded_before; ++i) frame();
        ASSERT_EQ(world().current_scene(), 1) << "the menu never loaded";
        for (int i = 0; i < 60 && maker().is_loading(); ++i) frame();
        ASSERT_FALSE(maker().is_loading()) << "the loading cover never left";
        GameObject* rig = world().find("CameraRig");
        ASSERT_NE(rig, nullptr);
        menu_ = rig->get_component<MenuManager>();
        ASSERT_NE(menu_, nullptr);
        ASSERT_TRUE(menu_->menuUi) << "the interface was not found at the first frame";
        garage_ = menu_->carMan.get();
        ASSERT_NE(garage_, nullptr);
    }

    MenuManager& menu() { return *menu_; }
    MenuUIManager& ui() { return *menu_->menuUi; }
    CarsManager& garage() { return *garage_; }

    void press_back_key() {
        key(Key::kEscape, true);
        frame();
        key(Key::kEscape, false);
        frame();
    }
    // A finger tap at the screen point of `obj`'s middle, as a player would.
    void tap_object(GameObject& obj, Vec3 local = {}) {
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        Vec3 s = cam->world_to_screen_point(obj.transform().transform_point(local));
        ASSERT_GT(s.z, 0) << obj.name() << " is behind the camera";
        touch_down(77, {s.x, s.y});
        frame();
        touch_up(77);
        frame();
    }
    // Presses the on-screen control named `name` (it must be showing).
    void press(const char* name) {
        GameObject* o = nullptr;
        world().for_each_live([&](GameObject& g) {
            if (!o && g.name() == name && g.active_in_hierarchy()) o = &g;
        });
        ASSERT_NE(o, nullptr) << name << " is not showing";
        Button* b = o->get_component<Button>();
        ASSERT_NE(b, nullptr);
        b->press();
        frame();
    }
    bool showing(const char* name) {
        bool shown = false;
        world().for_each_live([&](GameObject& g) { shown = shown || (g.name() == name && g.active_in_hierarchy()); });
        return shown;
    }
    std::string caption() { return std::string(ui().selectBuy->text()); }
    size_t sounds(const char* clip) {
        std::string c = std::string("\"clip\":\"") + clip + "\"";
        return trace_lines({"\"ev\":\"sound\"", c.c_str()}).size();
    }
    // Trace lines from here on only.
    void mark_trace() { start_trace_here(); }

    MenuManager* menu_ = nullptr;
    CarsManager* garage_ = nullptr;
};

}  // namespace qv::test
