// Remote configuration over libcurl against loopback pages: a good page is activated; pages
// that are not a flat JSON object are refused and the active values stay; a silent server
// times out and a refused port fails, both while the loop keeps running; a fetch right
// after another is throttled; without an address nothing is fetched.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/backend/curl/curl_web_client.h"
#include "platform/services/flat_json.h"
#include "platform/services/main_thread_queue.h"
#include "platform/services/remote_config.h"
#include "support/local_http.h"

namespace qv::test {
namespace {

// Runs the configuration client against small local HTTP servers, with the test in charge of time
// and of the main loop. Time is read from a member the test moves on, and answers arrive as the
// test drains the queue. A fetched page becomes visible to the getters only after a separate
// activation, so the tests go through fetch, activate and read in that order. The last test gives
// the flat JSON parser its text directly, without a server.
class RemoteConfigTest : public ::testing::Test {
protected:
    std::unique_ptr<HttpRemoteConfig> make(const std::string& url) {
        // The lambda reads now_ at each call, so moving it later also moves time for a client
        // already made.
        return std::make_unique<HttpRemoteConfig>(web_, url, &queue_, [this] { return now_; }, 600);
    }
    // Drains the queue until the fetch answers; the count of drains it took, -1 if it never did.
    int fetch(HttpRemoteConfig& rc, TaskOutcome& got) {
        bool done = false;
        rc.fetch(0, [&](TaskOutcome o) {
            got = o;
            done = true;
        });
        // A return of 0 means the answer came before the first drain, so callers test for at least
        // 0. An answer from the very last drain is seen only after the loop, which is why done is
        // looked at once more there.
        for (int i = 0; i < 3000; ++i) {
            if (done) return i;
            queue_.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done ? 3000 : -1;
    }
    void activate(HttpRemoteConfig& rc) {
        bool done = false;
        rc.activate([&](bool) { done = true; });
        queue_.drain();
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well. One drain has to be enough for the activation to answer.
        ASSERT_TRUE(done);
    }

    MainThreadQueue queue_;
    // Built on queue_, so it is declared after it: the queue is made first and destroyed last.
    CurlWebClient web_{queue_};
    double now_ = 100;
};

TEST_F(RemoteConfigTest, AGoodPageIsActivatedAndABadOneLeavesTheActiveValues) {
    LocalHttp good(200, R"({"force_update_required": true, "force_update_current_version": 1.25, "note": "hi"})");
    auto rc = make(good.url());
    EXPECT_EQ(rc->get_double("force_update_current_version"), 0) << "empty defaults";
    TaskOutcome got{};
    ASSERT_GE(fetch(*rc, got), 0);
    EXPECT_EQ(got, TaskOutcome::kCompleted);
    EXPECT_EQ(rc->info().status, LastFetchStatus::kSuccess);
    EXPECT_FALSE(rc->get_bool("force_update_required")) << "fetched is not active until activated";
    ASSERT_NO_FATAL_FAILURE(activate(*rc));
    EXPECT_TRUE(rc->get_bool("force_update_required"));
    EXPECT_DOUBLE_EQ(rc->get_double("force_update_current_version"), 1.25);

    // The page with trailing text sets the flag to false before the error. A parser that stopped
    // at the closing brace would switch the flag off, and the check below would notice.
    const char* bad_pages[] = {"<html>hello</html>", "[1, 2]", R"({"a": {"b": 1}})", R"({"a": null})",
                               R"({"force_update_required": false} trailing)", R"({"x": [1]})", ""};
    for (const char* page : bad_pages) {
        good.set_body(page);
        // Moves past the throttle; otherwise the reason would be kThrottled and the page would not
        // be looked at.
        now_ += 100;
        ASSERT_GE(fetch(*rc, got), 0) << page;
        EXPECT_EQ(got, TaskOutcome::kFaulted) << page;
        EXPECT_EQ(rc->info().status, LastFetchStatus::kFailure) << page;
        EXPECT_EQ(rc->info().reason, FetchFailureReason::kInvalid) << page;
        // Activating after a failed fetch is allowed and must change nothing, not clear the
        // values.
        ASSERT_NO_FATAL_FAILURE(activate(*rc));
        EXPECT_TRUE(rc->get_bool("force_update_required")) << "refused: the active values stay - " << page;
        EXPECT_DOUBLE_EQ(rc->get_double("force_update_current_version"), 1.25) << page;
    }
}

TEST_F(RemoteConfigTest, SilenceTimesOutAndARefusalFailsWhileTheLoopRuns) {
    LocalHttp silent(200, "", true);
    struct Case {
        std::string url;
        const char* what;
    };
    const Case cases[] = {{silent.url(), "a server that never answers"}, {LocalHttp::refused_url(), "a refused port"}};
    for (const Case& c : cases) {
        auto rc = make(c.url);
        TaskOutcome got{};
        bool done = false;
        rc->fetch(0, [&](TaskOutcome o) {
            got = o;
            done = true;
        });
        // A refused connection may already have been answered inside fetch(), so either state is
        // accepted.
        EXPECT_TRUE(rc->fetching() || done) << c.what;
        int drains = 0;
        // The client has to give up by itself within these 3000 rounds of at least 1 ms; the test
        // never cancels the fetch.
        for (; !done && drains < 3000; ++drains) {
            queue_.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done) << c.what << " never ended";
        EXPECT_EQ(got, TaskOutcome::kFaulted) << c.what;
        // Trouble with the connection gives kError, as opposed to kInvalid for a page that arrived
        // but could not be used.
        EXPECT_EQ(rc->info().reason, FetchFailureReason::kError) << c.what;
        EXPECT_FALSE(rc->fetching());
    }
}

TEST_F(RemoteConfigTest, AFetchRightAfterAnotherIsThrottledAndNoAddressFetchesNothing) {
    LocalHttp good(200, R"({"a": 1})");
    auto rc = make(good.url());
    TaskOutcome got{};
    ASSERT_GE(fetch(*rc, got), 0);
    EXPECT_EQ(got, TaskOutcome::kCompleted);
    // Two seconds is too soon. The fetch still answers its caller, with a failure, so nobody is
    // left waiting.
    now_ += 2;
    ASSERT_GE(fetch(*rc, got), 0);
    EXPECT_EQ(got, TaskOutcome::kFaulted);
    EXPECT_EQ(rc->info().reason, FetchFailureReason::kThrottled);
    EXPECT_EQ(good.requests(), 1) << "a throttled fetch never reaches the server";
    // The full interval is added on top of those two seconds, so enough time has passed whether it
    // is counted from the first fetch or from the throttled one.
    now_ += HttpRemoteConfig::kThrottleSeconds;
    ASSERT_GE(fetch(*rc, got), 0);
    EXPECT_EQ(got, TaskOutcome::kCompleted);
    EXPECT_EQ(good.requests(), 2);

    auto none = make("");
    bool answered = false;
    // With an empty address the callback is not called at all, unlike the throttled case, so a
    // caller cannot wait for it.
    none->fetch(0, [&](TaskOutcome) { answered = true; });
    for (int i = 0; i < 5; ++i) queue_.drain();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(none->fetching());
}

TEST(FlatJson, TakesOnlyAnObjectOfPlainValues) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Among the refusals are a comma before the closing brace, a repeated key, a leading zero, a
    // number too large for a double, single quotes, an unknown escape and half of a surrogate
    // pair.
    const Case cases[] = {
        {R"({})", true},
        {R"( {"a": "x", "b": -1.5e3, "c": true, "d": false} )", true},
        {R"({"u": "\u00e9\ud83d\ude00\n"})", true},
        {"{\"k\": \"\xe6\x98\x8e\"}", true},
        {"", false},
        {"42", false},
        {R"("text")", false},
        {R"([{"a": 1}])", false},
        {R"({"a": [1]})", false},
        {R"({"a": {}})", false},
        {R"({"a": null})", false},
        {R"({"a": 1,})", false},
        {R"({"a": 1} {"b": 2})", false},
        {R"({"a": 1, "a": 2})", false},
        {R"({"a": 01})", false},
        {R"({"a": 1e999})", false},
        {R"({"a": .5})", false},
        {R"({'a': 1})", false},
        {R"({"a": "\x"})", false},
        {R"({"a": "\ud800"})", false},
        {"{\"a\": \"\xc3\x28\"}", false},      // a broken two-byte character
        {"{\"a\": \"\xe0\x80\xaf\"}", false},  // an overlong form
        {"{\"a\": \"\xed\xa0\x80\"}", false},  // a surrogate in UTF-8
        {"{\"a\": \"tab\there\"}", false},     // a raw control character
        {"{\"a\": 1", false},
    };
    for (const Case& c : cases) {
        FlatObject out;
        std::string why;
        EXPECT_EQ(parse_flat_json(c.text, out, why), c.ok) << c.text << " " << why;
        if (!c.ok) {
            // A refusal leaves no partial result: in the case with two objects, "a" is complete
            // before the error, yet the output must be empty.
            EXPECT_TRUE(out.empty()) << c.text;
            EXPECT_FALSE(why.empty()) << c.text;
        }
    }
    FlatObject out;
    std::string why;
    ASSERT_TRUE(parse_flat_json(R"({"u": "\u00e9\ud83d\ude00", "n": 2.5, "b": true})", out, why));
    // The pair D83D DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8;
    // 00E9 takes two, C3 A9.
    EXPECT_EQ(std::get<std::string>(out["u"]), "\xc3\xa9\xf0\x9f\x98\x80");
    // std::get throws if the value holds another type, so these lines check the stored type as
    // well as the value.
    EXPECT_EQ(std::get<double>(out["n"]), 2.5);
    EXPECT_EQ(std::get<bool>(out["b"]), true);
}

}  // namespace
}  // namespace qv::test
