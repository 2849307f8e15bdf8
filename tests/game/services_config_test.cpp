// Remote configuration and analytics in the running game: ready at start with empty
// defaults; a fetch from a loopback page logs each step, activates, and the dump of the two
// update keys reads the page; a fetch right after is throttled; a page that is not JSON is
// refused while frames go on; one login event a start, the collection switch honoured.
#include <fstream>
#include <sstream>

#include "menu_test_fixture.h"
#include "platform/services/analytics.h"
#include "platform/services/remote_config.h"
#include "services/remote_config.h"
#include "support/local_http.h"

namespace qv::test {
namespace {

// Drives the RemoteConfig component and the HTTP service behind it against a local page, and
// judges them by the lines they leave in the trace. A fetch is a task that finishes while frames
// run, so wait() keeps stepping the game until its done flag is set. The log counts run from the
// last start_trace_here(), which makes them add up over the whole fetch test. The analytics test
// reads the event file itself instead of the trace.
class ConfigTest : public MenuTest {
protected:
    RemoteConfig& rc() { return *world().find("RemoteConfig")->get_component<RemoteConfig>(); }
    // Usable only while the HTTP service is the current one, since the result of the cast is
    // dereferenced at once.
    HttpRemoteConfig& service() { return *dynamic_cast<HttpRemoteConfig*>(RemoteConfigService::current()); }
    // The pattern has no closing quote, so it matches the start of a message. A caller can pass
    // "Fetch throttled until " and leave out the time that follows.
    size_t logged(const char* msg) {
        std::string m = std::string("\"msg\":\"") + msg;
        return trace_lines({"\"ev\":\"log\"", m.c_str()}).size();
    }
    // Frames until the task is done; how many it took.
    int wait(const std::shared_ptr<FetchTask>& task) {
        int frames = 0;
        // The limit of 2000 frames makes a fetch that hangs fail the test instead of blocking it.
        // The millisecond of sleep gives the network real time to answer, which fast frames alone
        // would not.
        for (; !task->done && frames < 2000; ++frames) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Fatal assertions need a function returning void, so a timeout is only recorded here and
        // the caller carries on.
        EXPECT_TRUE(task->done) << "the fetch never ended";
        // One more frame, not counted in the result, so that work done just after completion is in
        // the trace before the caller looks.
        frame();
        return frames;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string read(const std::string& path) {
        std::ifstream f(path);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

TEST_F(ConfigTest, AFetchLogsItsStepsActivatesAndIsThrottledRightAfter) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    EXPECT_EQ(rc().dependencyStatus, DependencyStatus::kAvailable);
    EXPECT_TRUE(rc().isRemoteConfigReady);
    LocalHttp page(200, R"({"force_update_required": true, "force_update_current_version": 2.5})");
    service().set_url(page.url());
    run_for(HttpRemoteConfig::kThrottleSeconds);  // clear of any earlier test's fetch
    start_trace_here();

    rc().ShowData();
    EXPECT_EQ(logged("force_update_required: False"), 1u) << "empty defaults before a fetch";
    auto task = rc().FetchDataAsync();
    EXPECT_FALSE(task->done);
    wait(task);
    EXPECT_EQ(task->outcome, TaskOutcome::kCompleted);
    EXPECT_EQ(logged("Fetching data..."), 1u);
    EXPECT_EQ(logged("Fetch completed successfully!"), 1u);
    EXPECT_EQ(logged("Remote data loaded and ready (last fetch time "), 1u);
    EXPECT_EQ(trace_lines({"\"ev\":\"config\"", "\"ok\":true"}).size(), 1u);
    rc().ShowData();
    EXPECT_EQ(logged("force_update_current_version: 2.5"), 1u);
    EXPECT_EQ(logged("force_update_required: True"), 1u);

    rc().FetchRemoteConfig();
    // The task is not kept here, so the refusal gets a tenth of a second of game time to reach the
    // log.
    run_for(0.1);
    EXPECT_EQ(logged("Fetch encountered an error."), 1u);
    EXPECT_EQ(logged("Fetch throttled until "), 1u);
    // Still the one request of the first fetch: a throttled fetch fails without contacting the
    // page.
    EXPECT_EQ(page.requests(), 1);

    // Waits out the throttle, so that the next fetch really reads the new body and fails because
    // of it.
    run_for(HttpRemoteConfig::kThrottleSeconds);
    page.set_body("<html>not a config</html>");
    const long long before = frame_count();
    task = rc().FetchDataAsync();
    const int frames = wait(task);
    // If wait() returns 12 it has run 13 frames, the last one uncounted, so the difference is
    // never below its result.
    EXPECT_GE(frame_count() - before, frames) << "frames went on while the page was fetched";
    EXPECT_EQ(task->outcome, TaskOutcome::kFaulted);
    EXPECT_EQ(logged("Remote configuration: refused the page"), 1u);
    EXPECT_EQ(trace_lines({"\"ev\":\"config\"", "\"ok\":false", "invalid"}).size(), 1u);
    rc().ShowData();
    // One such line came from the dump after the good fetch and one from this dump; the very first
    // dump logged False.
    EXPECT_EQ(logged("force_update_required: True"), 2u) << "the active values stay";
    service().set_url("");
    // Without this wait the throttle could answer first and hide the complaint about the empty
    // address.
    run_for(HttpRemoteConfig::kThrottleSeconds);
    rc().FetchRemoteConfig();
    EXPECT_EQ(logged("Remote configuration: no address is set"), 1u);
}

TEST_F(ConfigTest, OneLoginEventAStartAndTheCollectionSwitchIsHonoured) {
    ASSERT_NO_FATAL_FAILURE(start_menu());
    const std::string path = data_file("analytics.jsonl");
    const std::string text = read(path);
    size_t logins = 0;
    // The search resumes one character past the last hit, so each occurrence is counted once.
    for (size_t at = text.find("\"event\":\"login\""); at != std::string::npos; at = text.find("\"event\":\"login\"", at + 1))
        ++logins;
    EXPECT_EQ(logins, 1u) << text;
    AnalyticsService& a = *AnalyticsService::current();
    EXPECT_TRUE(a.collection_enabled()) << "switched on at start";
    a.set_collection_enabled(false);
    a.log_event("off_event");
    EXPECT_EQ(read(path), text) << "nothing is written while collection is off";
    a.set_collection_enabled(true);
    a.log_event("on_event");
    // The file is read straight after the call, so log_event() has to get the line into the file
    // before it returns.
    EXPECT_NE(read(path).find("\"event\":\"on_event\""), std::string::npos);
}

}  // namespace
}  // namespace qv::test
