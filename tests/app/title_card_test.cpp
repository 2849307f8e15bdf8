// The start-up scene's title card: the name, a camera that draws the sky, and a bar that
// is full just when the bank hands over to the menu.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "app/game_app.h"
#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "progress/bank.h"

namespace qv {
namespace {

TEST(TitleCard, NameOnTheSkyAndABarThatFillsOverTheDelay) {
    const auto dir = std::filesystem::temp_directory_path() / ("qv_title_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    Options o;
    o.headless = true;
    o.data_dir = (dir / "data").string();
    GameApp app;
    std::string err;
    ASSERT_TRUE(app.start(o, err)) << err;
    // This first frame counts towards the delay too, which is why the loop below starts at 1.
    app.frame(1.0 / 60);

    GameObject* title = world().find("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->get_component<Text>()->text(), "QUORVEL");
    ASSERT_NE(Camera::main(), nullptr) << "the start-up scene is drawn, not left black";
    EXPECT_EQ(Camera::main()->clear_mode(), ClearMode::sky);

    GameObject* bar_obj = world().find("Progress");
    ASSERT_NE(bar_obj, nullptr);
    Slider* bar = bar_obj->get_component<Slider>();
    ASSERT_NE(bar, nullptr);
    // The delay is read from the bank, so the test follows if it changes.
    const float delay = float(Bank::myBank->sceneDelay);
    const int frames = int(delay * 60);
    // With a delay of 3 s there are 180 frames. One has run and this loop adds 89, so 90 have
    // passed and the bar should stand at half.
    for (int i = 1; i < frames / 2; ++i) app.frame(1.0 / 60);
    EXPECT_NEAR(bar->value(), 0.5f, 0.02f);
    // Another 89 frames make 179 of 180: the bar is at about 0.994 and the scene has not changed
    // yet.
    for (int i = frames / 2; i < frames - 1; ++i) app.frame(1.0 / 60);
    EXPECT_GT(bar->value(), 0.98f);
    EXPECT_EQ(world().current_scene(), 0);
    // One frame would complete the delay; the other two leave room for rounding and for the scene
    // change itself.
    for (int i = 0; i < 3; ++i) app.frame(1.0 / 60);
    EXPECT_NE(world().current_scene(), 0);
    EXPECT_EQ(world().find("TitleCanvas"), nullptr) << "the card ends with its scene";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv
