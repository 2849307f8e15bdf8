// The local push channel: frames read in any pieces, bounded and checked; messages reach
// the handler only at the main thread's drain; a second sender while the first is mid-frame;
// frames cut short, too long or not UTF-8 dropped; another user's connection refused; the
// socket only in a private folder, never over a running game's.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/services/main_thread_queue.h"
#include "platform/services/push_channel.h"
#include "platform/services/push_frame.h"

namespace qv::test {
namespace {

// Builds frames by hand, feeds them to the frame reader alone, then sends them through a real Unix
// socket to a listening channel. A frame is a four-byte length, highest byte first, and a payload
// of title, zero byte and body. Building them here, apart from the encoder, gives the encoder
// something independent to be compared with. In the channel tests the test thread plays the main
// thread: it sends, drains the queue until a counter or the list of messages reaches the expected
// size, and then checks what came.
std::string frame(std::string_view payload) {
    std::string f;
    const size_t n = payload.size();
    // For a payload of 300 bytes the shifts by 24, 16, 8 and 0 give 0, 0, 1 and 44, since 300 is
    // 256 + 44.
    for (int s = 24; s >= 0; s -= 8) f.push_back(char((n >> s) & 0xFF));
    f.append(payload);
    return f;
}
std::string payload(std::string_view title, std::string_view body) {
    std::string p(title);
    p.push_back('\0');
    p.append(body);
    return p;
}

TEST(PushFrame, ReadInAnyPiecesAndEveryBadFrameNamed) {
    const std::string good = frame(payload("小明", "hello\nthere"));
    PushFrameReader r;
    std::vector<PushFrameReader::Event> ev;
    // Single bytes split both the length field and the multi-byte characters of the title, so
    // neither may be judged before its frame is complete.
    for (char c : good) r.feed(std::string_view(&c, 1), ev);  // a byte at a time
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].message.from, "小明");
    EXPECT_EQ(ev[0].message.body, "hello\nthere");
    EXPECT_FALSE(r.mid_frame());

    struct Case {
        std::string bytes;
        PushFrameReader::Event::Kind kind;
        const char* what;
    };
    using K = PushFrameReader::Event::Kind;
    // A dropped frame still has a usable length, so the reader can skip it and find the next one.
    // With a bad length the start of the next frame is unknown, hence fatal. The bytes 00 01 00 01
    // mean 65537. Strings with zero bytes inside are given their size, or they would end at the
    // first zero.
    const Case cases[] = {
        {frame(payload("a", "b")) + frame(payload("c", "d")), K::kMessage, "two frames in one read"},
        {frame("no zero byte"), K::kDropped, "no title/body split"},
        {frame(payload("", "body")), K::kDropped, "an empty title"},
        {frame(payload("\xff\xfe", "x")), K::kDropped, "a title not UTF-8"},
        {frame(payload("t", "\xc3\x28")), K::kDropped, "a body not UTF-8"},
        {frame(payload("t", "\xed\xa0\x80")), K::kDropped, "a surrogate in the body"},
        {frame(payload("t\x1b[31m", "x")), K::kDropped, "a control character in the title"},
        {frame(payload("t", std::string("a\0b", 3))), K::kDropped, "a second zero byte"},
        {frame(payload(std::string(kPushMaxTitle + 1, 'x'), "")), K::kDropped, "a title too long"},
        {std::string("\0\0\0\0", 4), K::kFatal, "an empty frame"},
        {std::string("\x00\x01\x00\x01", 4), K::kFatal, "a length over the limit"},
    };
    for (const Case& c : cases) {
        PushFrameReader rd;
        ev.clear();
        rd.feed(c.bytes, ev);
        ASSERT_FALSE(ev.empty()) << c.what;
        EXPECT_EQ(ev[0].kind, c.kind) << c.what;
        if (c.kind != K::kMessage) {
            EXPECT_FALSE(ev[0].why.empty()) << c.what;
        }
        // After a dropped frame the next good one is read; after a fatal one nothing is.
        ev.clear();
        rd.feed(frame(payload("next", "")), ev);
        EXPECT_EQ(ev.size(), c.kind == K::kFatal ? 0u : 1u) << c.what;
    }
    PushFrameReader cut;
    ev.clear();
    cut.feed(good.substr(0, good.size() - 2), ev);
    EXPECT_TRUE(ev.empty());
    EXPECT_TRUE(cut.mid_frame()) << "a frame cut short waits for the rest";

    std::string out, why;
    EXPECT_FALSE(encode_push_frame("", "b", out, why));
    // A body of kPushMaxPayload bytes is over the limit once the title and the zero byte are
    // added.
    EXPECT_FALSE(encode_push_frame("t", std::string(kPushMaxPayload, 'x'), out, why));
    EXPECT_FALSE(encode_push_frame("t", "\xff", out, why));
    ASSERT_TRUE(encode_push_frame("t", "b", out, why));
    EXPECT_EQ(out, frame(payload("t", "b")));
}

class PushChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("qv_push_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        // The folder's mode is set by hand right after this, because create_directories leaves it
        // to the umask and listen() refuses a folder that is not private.
        std::filesystem::create_directories(dir_);
        ::chmod(dir_.c_str(), 0700);
        path_ = (dir_ / "quorvel.sock").string();
        channel_ = std::make_unique<LocalPushChannel>(queue_);
        channel_->on_message_received([this](const PushMessage& m) {
            EXPECT_EQ(std::this_thread::get_id(), main_) << "handlers run on the main thread";
            got_.push_back(m.from + "|" + m.body);
        });
        std::string why;
        ASSERT_TRUE(channel_->listen(path_, why)) << why;
    }
    void TearDown() override {
        // The channel goes first; the drain then runs what is still queued while the members its
        // handler uses exist.
        channel_.reset();
        queue_.drain();
        std::filesystem::remove_all(dir_);
    }
    // Opens a plain connection for sending partial or broken frames. The caller closes the
    // descriptor. The path must fit in sun_path: snprintf would cut a longer one and the connect
    // would fail.
    int connect_raw() {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    }
    // Drains until `pred` or about two seconds.
    template <class P>
    bool drain_until(P pred) {
        // At most 400 rounds of 5 ms. The drain after the loop runs even when the condition
        // already held, so a surplus message gets a chance to show up and break an exact count.
        for (int i = 0; i < 400 && !pred(); ++i) {
            queue_.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        queue_.drain();
        return pred();
    }

    std::filesystem::path dir_;
    std::string path_;
    MainThreadQueue queue_;
    std::unique_ptr<LocalPushChannel> channel_;
    std::vector<std::string> got_;
    // Taken when the fixture is built, on the thread that runs the test, and compared in the
    // handler.
    std::thread::id main_ = std::this_thread::get_id();
};

TEST_F(PushChannelTest, MessagesArriveAtTheDrainAndASecondSenderIsNotMixedWithTheFirst) {
    struct stat st{};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The mask strips the file type, leaving the permission bits: read and write for the owner
    // only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string why;
    ASSERT_TRUE(send_push_message(path_, "小明", "来比赛吧", why)) << why;
    EXPECT_TRUE(got_.empty()) << "nothing before the main thread drains";
    ASSERT_TRUE(drain_until([&] { return got_.size() == 1; }));
    EXPECT_EQ(got_[0], "小明|来比赛吧");

    const std::string first = frame(payload("first", "slow"));
    int a = connect_raw();
    ASSERT_EQ(::send(a, first.data(), 6, 0), 6);  // the length and two bytes, then a pause
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i)
        senders.emplace_back([this, i] {
            std::string w;
            EXPECT_TRUE(send_push_message(path_, "s" + std::to_string(i), "x", w)) << w;
        });
    // Joined before the next drain, so a sender must be able to finish without the main thread's
    // help; one that waited for a drain would hang here.
    for (auto& t : senders) t.join();
    // Five is the earlier message plus the four short ones, which all arrive while the first
    // connection is still in the middle of its frame.
    ASSERT_TRUE(drain_until([&] { return got_.size() == 5; }));
    ASSERT_EQ(::send(a, first.data() + 6, first.size() - 6, 0), ssize_t(first.size() - 6));
    ASSERT_TRUE(drain_until([&] { return got_.size() == 6; }));
    EXPECT_EQ(got_.back(), "first|slow") << "the first sender's frame comes out whole";
    ::close(a);
    EXPECT_EQ(channel_->dropped(), 0);
}

TEST_F(PushChannelTest, AMessageBeforeAnyHandlerWaitsForTheFirstOne) {
    auto handler = [this](const PushMessage& m) { got_.push_back(m.from); };
    channel_->on_message_received(nullptr);  // as at start, before the game's first frame
    std::string why;
    ASSERT_TRUE(send_push_message(path_, "early", "x", why)) << why;
    // The message counts as received before a handler has seen it. The extra drains then show that
    // it is held, neither lost nor delivered.
    ASSERT_TRUE(drain_until([&] { return channel_->received() == 1; }));
    for (int i = 0; i < 3; ++i) queue_.drain();
    EXPECT_TRUE(got_.empty());
    channel_->on_message_received(handler);
    // Setting the handler is not enough by itself here: the held message is handed over by the
    // drain.
    queue_.drain();
    ASSERT_EQ(got_.size(), 1u);
    EXPECT_EQ(got_[0], "early");
    channel_->on_message_received(handler);
    queue_.drain();
    EXPECT_EQ(got_.size(), 1u) << "handed over once";
}

TEST_F(PushChannelTest, FramesCutShortTooLongOrNotUtf8AreDroppedAndTheChannelGoesOn) {
    // Three bytes short, then closed: the end of the connection in mid-frame is what makes this a
    // drop.
    int cut = connect_raw();
    const std::string f = frame(payload("cut", "short"));
    ::send(cut, f.data(), f.size() - 3, 0);
    ::close(cut);
    // The bytes 00 10 00 00 announce 1,048,576 bytes. No payload follows, so the length alone must
    // bring the refusal.
    int big = connect_raw();
    ::send(big, "\x00\x10\x00\x00", 4, 0);
    // Zeroed and longer than the four bytes expected, so the reply can be compared as a C string.
    char reply[8] = {};
    EXPECT_GT(::recv(big, reply, sizeof reply, 0), 0);
    EXPECT_STREQ(reply, "bad\n");
    // A recv of 0 is the orderly close by the other end.
    EXPECT_EQ(::recv(big, reply, sizeof reply, 0), 0) << "a length over the limit closes the connection";
    ::close(big);
    int bad = connect_raw();
    // C0 AF is an overlong form of the slash, which UTF-8 forbids.
    const std::string b = frame(payload("\xc0\xaf", "x"));
    ::send(bad, b.data(), b.size(), 0);
    ::close(bad);
    // One drop for each of the three connections: cut short, too long, not UTF-8.
    ASSERT_TRUE(drain_until([&] { return channel_->dropped() == 3; })) << channel_->dropped();
    EXPECT_TRUE(got_.empty());
    std::string why;
    ASSERT_TRUE(send_push_message(path_, "still", "here", why)) << why;
    ASSERT_TRUE(drain_until([&] { return got_.size() == 1; }));
}

TEST_F(PushChannelTest, AnotherUsersConnectionIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    // Open the way on purpose, so only the peer check stands between them and the game.
    ::chmod(dir_.c_str(), 0711);
    ::chmod(path_.c_str(), 0666);
    pid_t child = ::fork();
    // The child leaves through _exit on every path, so it never runs the fixture's teardown, which
    // would delete the folder the parent is using. The codes 3 and 4 tell a failed change of user
    // from a failed connect.
    if (child == 0) {
        // The group must change first: once the user id is no longer root, setgid would be
        // refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(4);
        // The channel may have closed the connection already; without MSG_NOSIGNAL the send could
        // then kill the child by SIGPIPE instead of letting it exit with 0.
        const std::string f = frame(payload("intruder", "x"));
        (void)!::send(fd, f.data(), f.size(), MSG_NOSIGNAL);
        // Waits for a reply or the close before exiting. What comes back does not matter, since
        // the parent checks the refusal by the channel's counter.
        char r[8];
        (void)!::recv(fd, r, sizeof r, 0);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not even reach the socket";
    ASSERT_TRUE(drain_until([&] { return channel_->refused() == 1; }));
    EXPECT_TRUE(got_.empty()) << "nothing from another user reaches the game";
}

TEST_F(PushChannelTest, OnlyAPrivateFolderAndNeverOverARunningGame) {
    LocalPushChannel second(queue_);
    std::string why;
    EXPECT_FALSE(second.listen(path_, why));
    EXPECT_NE(why.find("another running game"), std::string::npos) << why;
    std::string w2;
    // A failed listen() must leave the socket file alone, or later senders could no longer reach
    // the first channel.
    EXPECT_TRUE(send_push_message(path_, "t", "b", w2)) << "the first keeps its socket: " << w2;

    channel_->stop();
    EXPECT_FALSE(std::filesystem::exists(path_)) << "a channel that stops removes its socket";
    // A socket file left by a game that crashed is taken over.
    int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
    // bind() creates the file and close() does not remove it, which leaves a socket path with
    // nobody listening.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(stale);
    EXPECT_TRUE(second.listen(path_, why)) << why;
    // Stopped before the next attempt, so that the refusal is down to the folder's mode and not to
    // a channel still listening.
    second.stop();

    ::chmod(dir_.c_str(), 0777);
    EXPECT_FALSE(second.listen(path_, why));
    EXPECT_NE(why.find("not private"), std::string::npos) << why;
    EXPECT_FALSE(second.listen("", why)) << "no XDG_RUNTIME_DIR, no channel";
}

}  // namespace
}  // namespace qv::test
