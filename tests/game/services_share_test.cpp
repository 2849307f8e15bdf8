// Sharing the game-over picture: the request of each game over carries the action, the
// JPEG type, the picture in the data folder, the boast text with the best distance of any
// size and the store link, and the subject; the share button hands that very request over;
// on a desktop it becomes one xdg-email argument vector, never a shell line.
#include "platform/services/share_service.h"
#include "platform/storage/data_folder.h"
#include "run_test_fixture.h"
#include "services/build_settings.h"
#include "services/share_image.h"

namespace qv::test {
namespace {

class ShareTest : public RunTest {
protected:
    void die() { car().Die(car_pos(), false, true, "Hole"); }
};

TEST_F(ShareTest, EachGameOverPreparesTheRequestWithTheBestOfThatMoment) {
    const int32_t bests[] = {0, 42, 2147483647};
    for (int32_t best : bests) {
        ASSERT_NO_FATAL_FAILURE(start_run(kBootCar, {{"longestDist", best}}));
        die();
        run_for(1.5);
        ShareImage* s = hud().share_image();
        ASSERT_NE(s, nullptr);
        const ShareIntent* in = s->prepared();
        ASSERT_NE(in, nullptr) << best;
        EXPECT_EQ(in->action(), intent::kActionSend);
        EXPECT_EQ(in->type(), "image/jpeg");
        EXPECT_EQ(in->extra(intent::kExtraStream), persistent_data_path() + "/ScreenGrabQuorvel.jpg");
        EXPECT_EQ(in->extra(intent::kExtraSubject), "Best Game Ever");
        EXPECT_EQ(in->extra(intent::kExtraText), "I Love #Quorvel by #Tarnwick. Beat My HighScore of " +
                                                     std::to_string(best) + "\nDownload now on Play Store at \n" +
                                                     std::string(build_settings::share_store_link()));

        auto* rec = dynamic_cast<RecordingShare*>(&ShareService::current());
        ASSERT_NE(rec, nullptr) << "headless runs keep their shares";
        rec->clear();
        start_trace_here();
        s->ShareScreenShot();
        ASSERT_EQ(rec->requests().size(), 1u);
        EXPECT_EQ(rec->requests()[0].extra(intent::kExtraText), in->extra(intent::kExtraText));
        EXPECT_EQ(trace_lines({"\"ev\":\"share\""}).size(), 1u);
    }
}

TEST(DesktopShareCommand, OneArgumentEachWhateverTheTextHolds) {
    ShareIntent in;
    in.set_action(intent::kActionSend);
    in.set_type("image/jpeg");
    const std::string text = "Beat My HighScore of 99999999999999999999 \"; rm -rf ~; $(reboot) `id` | cat &\n";
    in.put_extra(intent::kExtraText, text);
    in.put_extra(intent::kExtraSubject, "Best Game Ever");
    in.put_extra(intent::kExtraStream, "file:///srv/a b/Quor vel/ScreenGrabQuorvel.jpg");
    EXPECT_EQ(DesktopShare::mail_command(in),
              (std::vector<std::string>{"xdg-email", "--subject", "Best Game Ever", "--body", text, "--attach",
                                        "/srv/a b/Quor vel/ScreenGrabQuorvel.jpg"}));
    EXPECT_EQ(DesktopShare::folder_command(in), (std::vector<std::string>{"xdg-open", "/srv/a b/Quor vel"}));
    in.put_extra(intent::kExtraStream, "/data/ScreenGrabQuorvel.jpg");
    EXPECT_EQ(DesktopShare::mail_command(in).back(), "/data/ScreenGrabQuorvel.jpg") << "a plain path as it is";
}

}  // namespace
}  // namespace qv::test
