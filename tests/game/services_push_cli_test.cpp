// The push channel from a terminal: a real-time headless game listens, `quorvel --push`
// hands it a message, and the game shows the notification a second of game time later;
// a message that cannot be sent makes --push exit with 2.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Plays the push channel out between real processes: a forked child becomes the game, shell
// commands send to it, and the trace it leaves is read once it has exited. Sender and game find
// each other through a socket in a runtime directory made for this test. The order matters, as the
// first send must come before any game listens and the next only after the socket exists. run()
// gives the exit code of a shell command, or -1 if it did not exit normally.
int run(const std::string& cmd) {
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Skips the four characters of the key, quotes and colon included, and atof stops at the first
// character after the number. The line has to contain the key.
double field_t(const std::string& line) { return std::atof(line.c_str() + line.find("\"t\":") + 4); }

TEST(PushCommand, ATerminalsMessageBecomesANotificationInTheRunningGame) {
    // The process id keeps parallel runs apart, and remove_all clears what an earlier process with
    // the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("qv_pushcli_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
    const std::string bin = std::string(QV_BINARY_DIR) + "/bin/quorvel";
    // Put before a command, the variable applies to that command alone. The child sets the same
    // directory for itself, so both sides look in one place.
    const std::string env = "XDG_RUNTIME_DIR='" + (dir / "run").string() + "' ";
    const std::string trace = (dir / "trace.jsonl").string();

    EXPECT_EQ(run(env + "'" + bin + "' --push 小明 hi > /dev/null 2>&1"), 2) << "no game is listening";

    pid_t game = ::fork();
    // execl returns only if it fails. _exit then ends the child at once, without running the exit
    // handlers or flushing the buffers it copied from the test process.
    if (game == 0) {
        ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        const std::string data = (dir / "data").string();
        ::execl(bin.c_str(), bin.c_str(), "--headless", "--realtime", "--seconds", "5", "--data-dir", data.c_str(),
                "--trace", trace.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const fs::path sock = dir / "run" / "quorvel.sock";
    // Waits up to about three seconds, 300 times 10 ms, and goes on as soon as the socket appears.
    for (int i = 0; i < 300 && !fs::exists(sock); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(sock)) << "the game never listened";
    // Inside single quotes the shell neither splits at the semicolon nor runs the $(...), so both
    // reach the program as plain text.
    EXPECT_EQ(run(env + "'" + bin + "' --push 小明 '来比赛吧; $(echo no)' > /dev/null 2>&1"), 0);
    EXPECT_EQ(run(env + "'" + bin + "' --push '' empty > /dev/null 2>&1"), 2) << "an empty title is not sent";
    int status = 0;
    ::waitpid(game, &status, 0);
    // The game stops by itself after its five seconds. WEXITSTATUS means something only after a
    // normal exit, so that is tested first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(sock)) << "the socket goes with the game";

    std::ifstream f(trace);
    std::string line, push, notify;
    while (std::getline(f, line)) {
        // The last line of each kind is kept, so a later push line with an empty title would fail
        // the title check below.
        if (line.find("\"ev\":\"push\"") != std::string::npos) push = line;
        if (line.find("\"ev\":\"notify\"") != std::string::npos) notify = line;
    }
    ASSERT_FALSE(push.empty());
    ASSERT_FALSE(notify.empty()) << "the notification never fired";
    EXPECT_NE(push.find("\"title\":\"小明\""), std::string::npos) << push;
    EXPECT_NE(notify.find("\"title\":\"小明\""), std::string::npos) << notify;
    EXPECT_NE(notify.find("\"channel\":\"channel_id\""), std::string::npos) << notify;
    // Both stamps are game time, so a slow machine does not stretch the gap; it may lie between
    // 0.95 and 1.05.
    EXPECT_NEAR(field_t(notify) - field_t(push), 1.0, 0.05) << "a second of game time later";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qv::test
