// Platform services: callbacks from other threads reach the main thread only through the
// queue, in order; libcurl requests against loopback pages, refusals and silence; the
// service without videos; links that are not web or mail pages never reach a tool.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/backend/curl/curl_web_client.h"
#include "platform/backend/desktop/xdg_links.h"
#include "platform/services/links.h"
#include "platform/services/main_thread_queue.h"
#include "platform/services/rewarded_video.h"
#include "platform/services/web_request.h"
#include "support/local_http.h"

namespace qv::test {
namespace {

// Callbacks, web answers and video notifications all travel as closures posted to a
// MainThreadQueue and take effect when the test drains it. The queue-based tests share one shape:
// start something, check that nothing has been heard yet, drain, then check the outcome. Each
// declares its queue before the client or service that posts to it, so the queue outlives both.
// The link test uses no queue and swaps in a recording opener instead.
TEST(MainThreadQueue, RunsWhatOtherThreadsPostInTheirOrderAtTheNextDrain) {
    MainThreadQueue q;
    std::vector<int> ran;  // touched by drain only, on this thread
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&q, &ran, t] {
            // The value packs thread and position: post 37 of thread 2 pushes 2037, which the
            // check below splits with / 1000 and % 1000. This holds while i stays below 1000.
            for (int i = 0; i < 100; ++i) q.post([&ran, t, i] { ran.push_back(t * 1000 + i); });
        });
    for (auto& w : workers) w.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the drain";
    EXPECT_EQ(q.pending(), 400u);
    EXPECT_EQ(q.drain(), 400u);
    ASSERT_EQ(ran.size(), 400u);
    // Starting at -1 lets each thread's first value, 0, pass the strict comparison. How the
    // threads interleave is left open.
    int last[4] = {-1, -1, -1, -1};
    for (int v : ran) {
        EXPECT_GT(v % 1000, last[v / 1000]) << "each thread's posts keep their order";
        last[v / 1000] = v % 1000;
    }
    // A callback that posts again waits for the next drain.
    int second = 0;
    // A drain that ran until the queue was empty would return 2 here, and would not end for a
    // callback that keeps posting itself.
    q.post([&] { q.post([&] { ++second; }); });
    EXPECT_EQ(q.drain(), 1u);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(q.drain(), 1u);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(q.drain(), 0u);
}

// Drains until the request is answered; false if it never is within `bound` (a hang).
bool wait_for(MainThreadQueue& q, const WebRequest& r, std::chrono::seconds bound = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + bound;
    while (!r.done() && std::chrono::steady_clock::now() < end) {
        // The answer is delivered by a queued closure, so sleeping without draining would wait out
        // the whole bound.
        q.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asking again counts an answer that the last drain delivered just as the bound passed.
    return r.done();
}

TEST(CurlWebClient, AnswersArriveOnTheMainThreadWithTheirOutcome) {
    LocalHttp page(200, "hello");
    LocalHttp missing(404, "no");
    LocalHttp silent(200, "", true);
    MainThreadQueue q;
    CurlWebClient client(q);
    // One row per outcome. Status 0 means that no HTTP answer came, while a 404 is a failure that
    // still keeps its status.
    struct Case {
        const char* what;
        std::string url;
        int timeout_ms;
        bool ok;
        int status;
        const char* body;
    } cases[] = {
        {"a page", page.url("/ping"), 3000, true, 200, "hello"},
        {"an error status", missing.url(), 3000, false, 404, "no"},
        {"a refused port", LocalHttp::refused_url(), 3000, false, 0, ""},
        {"a server that never answers", silent.url(), 300, false, 0, ""},
        {"not a web address", "file:///etc/hostname", 3000, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WebRequestPtr r = client.get(c.url, c.timeout_ms);
        // Nothing has drained since get(), so a client that completes a request on the spot, even
        // for an address it can refuse at once, fails here.
        EXPECT_FALSE(r->done()) << "answered only through the queue";
        ASSERT_TRUE(wait_for(q, *r)) << "never answered";
        EXPECT_EQ(r->ok(), c.ok) << r->error();
        EXPECT_EQ(r->status(), c.status);
        EXPECT_EQ(r->error().empty(), c.ok);
        if (c.ok) {
            EXPECT_EQ(r->body(), c.body);
        }
    }
    EXPECT_EQ(page.requests(), 1);
}

TEST(CurlWebClient, GoingAwayWithATransferUnderWayNeitherHangsNorAnswers) {
    LocalHttp silent(200, "", true);
    MainThreadQueue q;
    WebRequestPtr r;
    {
        CurlWebClient client(q);
        // The 60-second timeout is far longer than the test should take, so the client's
        // destructor cannot lean on it to end the transfer.
        r = client.get(silent.url(), 60000);
        // Waits up to 100 x 10 ms for the server to see the request, so that the client goes away
        // in mid-transfer and not before it began.
        for (int i = 0; i < 100 && silent.requests() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    q.drain();
    EXPECT_FALSE(r->done());
}

TEST(OfflineWebClient, FailsEveryRequestAtTheNextDrain) {
    MainThreadQueue q;
    OfflineWebClient offline(&q);
    WebRequestPtr r = offline.get("https://example.com/");
    EXPECT_FALSE(r->done());
    q.drain();
    EXPECT_TRUE(r->done());
    EXPECT_FALSE(r->ok());
    EXPECT_EQ(r->error(), "no network");
}

// One object hears both interfaces, so a single list shows the order across them. Video arguments
// are dropped; permission results stay in the text, as in "storage 0".
struct Recorder final : RewardedVideoListener, PermissionListener {
    std::vector<std::string> heard;
    void onRewardedVideoLoaded(bool) override { heard.push_back("loaded"); }
    void onRewardedVideoFailedToLoad() override { heard.push_back("failedToLoad"); }
    void onRewardedVideoShowFailed() override { heard.push_back("showFailed"); }
    void onRewardedVideoShown() override { heard.push_back("shown"); }
    void onRewardedVideoFinished(double, std::string_view) override { heard.push_back("finished"); }
    void onRewardedVideoClosed(bool) override { heard.push_back("closed"); }
    void onRewardedVideoExpired() override { heard.push_back("expired"); }
    void onRewardedVideoClicked() override { heard.push_back("clicked"); }
    void writeExternalStorageResponse(int r) override { heard.push_back("storage " + std::to_string(r)); }
    void accessCoarseLocationResponse(int r) override { heard.push_back("location " + std::to_string(r)); }
};

TEST(NoVideoService, SaysHonestlyThatThereIsNoVideoAndNeverFinishes) {
    MainThreadQueue q;
    Recorder rec;
    {
        NoVideoService s(&q);
        s.request_permissions(&rec);
        s.initialize("0123456789abcdef0123456789abcdef0123456789abcdef", RewardedVideoService::kRewardedVideo);
        s.set_rewarded_video_listener(&rec);
        s.set_testing(true);
        s.show_rewarded_video();
        EXPECT_TRUE(rec.heard.empty()) << "nothing before the main thread's drain";
        q.drain();
        EXPECT_EQ(rec.heard, (std::vector<std::string>{"storage 0", "location 0", "failedToLoad", "showFailed"}));
        EXPECT_TRUE(s.testing());
        EXPECT_EQ(s.app_key().size(), 48u);
        // Unset listeners hear nothing more; notifications of a service gone are dropped.
        rec.heard.clear();
        s.show_rewarded_video();
        // The notification is already queued when the listener is unset, so the listener has to be
        // looked up at delivery, not at posting.
        s.set_rewarded_video_listener(nullptr);
        q.drain();
        EXPECT_TRUE(rec.heard.empty());
        s.set_rewarded_video_listener(&rec);
        // Leaves a notification queued while the service is destroyed. The recorder and queue live
        // on, so a late delivery would show in the drain below.
        s.show_rewarded_video();
    }
    q.drain();
    EXPECT_TRUE(rec.heard.empty());
}

TEST(Links, OnlyWebAndMailLinksReachTheDesktopTools) {
    XdgLinks links;
    for (const char* url : {"file:///etc/passwd", "--help", "javascript:alert(1)", "", "ftp://example.org/x"})
        EXPECT_FALSE(links.open(url)) << url;
    RecordingLinks rec;
    LinkOpener::install(&rec);
    EXPECT_TRUE(open_link("https://quorvel.example.org/"));
    // The opener is shared by the whole process and must not keep pointing at the local recorder
    // after this test.
    LinkOpener::install(nullptr);
    EXPECT_EQ(rec.opened, std::vector<std::string>{"https://quorvel.example.org/"});
}

}  // namespace
}  // namespace qv::test
