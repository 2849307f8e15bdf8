// Push messages in the game: the one channel registered at start; a message from S gives one
// notification titled and worded S a second later; a second message soon after clears the
// first and leaves one; the registration token is written nowhere.
#include <fstream>
#include <sstream>

#include "menu_test_fixture.h"
#include "platform/services/notifications.h"
#include "platform/services/push.h"
#include "services/could_masseging.h"

namespace qv::test {
namespace {

// Hands messages and a token directly to the CouldMasseging component, with no socket or server
// involved, and follows them to where they come out. A message passes to ScheduledNotifications,
// where it waits for a second of game time and then leaves a notify line in the trace. scheduled()
// counts what is still waiting and shown() what has fired since the last start_trace_here().
class PushTest : public MenuTest {
protected:
    // The component sits on the object named RemoteConfig, not on one of its own.
    CouldMasseging& cm() { return *world().find("RemoteConfig")->get_component<CouldMasseging>(); }
    ScheduledNotifications& notes() {
        return *dynamic_cast<ScheduledNotifications*>(NotificationService::current());
    }
    std::vector<std::string> shown() { return trace_lines({"\"ev\":\"notify\""}); }
};

TEST_F(PushTest, OneNotificationASecondLaterAndTheLatestMessageWins) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    const NotificationChannel* ch = notes().channel("channel_id");
    // Fatal, because the lines below read through the pointer.
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->name, "Default Channel");
    EXPECT_EQ(ch->description, "Generic notifications");
    EXPECT_EQ(ch->importance, Importance::kHigh);
    // One expectation for four flags: it fails if any of them is set.
    EXPECT_FALSE(ch->can_bypass_dnd || ch->can_show_badge || ch->enable_lights || ch->enable_vibration);
    EXPECT_EQ(ch->lock_screen, LockScreenVisibility::kPrivate);

    cm().OnMessageReceived({"小明", "来比赛吧"});
    EXPECT_EQ(trace_lines({"\"ev\":\"push\"", "小明"}).size(), 1u);
    EXPECT_EQ(trace_lines({"Received a new message from: 小明"}).size(), 1u);
    // 0.9 and then 0.2 seconds lie on either side of the due time: nothing may fire at 0.9, and by
    // 1.1 it must have.
    run_for(0.9);
    EXPECT_TRUE(shown().empty()) << "not before a second";
    EXPECT_EQ(notes().scheduled(), 1u) << "one waiting, not two";
    run_for(0.2);
    auto s = shown();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NE(s[0].find("\"title\":\"小明\""), std::string::npos);
    // The part after the dash is the sender again; the body of the message does not appear in the
    // notification.
    EXPECT_EQ(trace_lines({"Notification on channel_id: 小明 - 小明"}).size(), 1u) << "title and text are the sender";

    start_trace_here();
    cm().OnMessageReceived({"A", ""});
    // A would be due at 1.0 and B, sent at 0.3, is due at 1.3. The run ends at 1.8, late enough
    // for both, so a single line means that A was cancelled.
    run_for(0.3);
    cm().OnMessageReceived({"B", ""});
    run_for(1.5);
    s = shown();
    ASSERT_EQ(s.size(), 1u) << "the second message cleared the first";
    EXPECT_NE(s[0].find("\"title\":\"B\""), std::string::npos);
    run_for(3);
    EXPECT_EQ(shown().size(), 1u) << "nothing else is ever scheduled";
}

TEST_F(PushTest, TheTokenIsWrittenNowhere) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    cm().OnTokenReceived("tok-5e3c1a-secret");
    auto l = trace_lines({"Received Registration Token"});
    ASSERT_EQ(l.size(), 1u);
    // The closing quote right after the space proves that the logged message ends there, with no
    // token behind it.
    EXPECT_NE(l[0].find("\"msg\":\"Received Registration Token: \""), std::string::npos) << l[0];
    // Flushes every open output stream of the process. Without it a line still in a buffer would
    // be absent from the files, and the search could pass wrongly.
    std::fflush(nullptr);
    for (const char* f : {"quorvel.log", "analytics.jsonl"}) {
        std::ifstream in(data_file(f));
        std::stringstream ss;
        ss << in.rdbuf();
        // Searches for the front part of the token, so a shortened copy would be found as well.
        EXPECT_EQ(ss.str().find("tok-5e3c1a"), std::string::npos) << f;
    }
    EXPECT_TRUE(trace_lines({"tok-5e3c1a"}).empty());
    bool in_prefs = false;
    // The stored values are integers and cannot hold text, so only the keys are searched. Once
    // found, the flag stays set for the rest of the walk.
    Prefs::current()->for_each([&](const std::string& k, int32_t) { in_prefs = in_prefs || k.find("tok") != std::string::npos; });
    EXPECT_FALSE(in_prefs);
}

}  // namespace
}  // namespace qv::test
