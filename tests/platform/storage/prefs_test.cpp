// The preference store: survives restarts, kills mid-write, damage and a second copy.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/log.h"
#include "platform/storage/prefs.h"

namespace qv {
namespace {

// The process id in the name keeps runs going at the same time apart, and clearing any leftover
// folder means a test that opens prefs.db here starts with no store at all.
std::string temp_dir(const char* name) {
    auto d = std::filesystem::temp_directory_path() / (std::string("qv_prefs_") + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d.string();
}

TEST(Prefs, DefaultsThenValuesSurviveReopen) {
    std::string dir = temp_dir("reopen");
    {
        Prefs p;
        ASSERT_TRUE(p.open(dir + "/prefs.db"));
        // A missing key gives 0 or the caller's own fallback, and asking for it must not create
        // it: has_key is still false after both reads.
        EXPECT_EQ(p.get_int("longestDist"), 0);
        EXPECT_EQ(p.get_int("CameraId", 1), 1);
        EXPECT_FALSE(p.has_key("longestDist"));
        p.set_int("longestDist", 42);
        p.set_int("longestDist", 43);
        p.set_int("neg", -7);
    }
    // The first store went out of scope above, so these values can only come from the file. The
    // second write to longestDist replaced the first, hence 43.
    Prefs p;
    ASSERT_TRUE(p.open(dir + "/prefs.db"));
    EXPECT_EQ(p.get_int("longestDist"), 43);
    EXPECT_EQ(p.get_int("neg"), -7);
    EXPECT_TRUE(p.has_key("neg"));
    p.delete_key("neg");
    EXPECT_FALSE(p.has_key("neg"));
}

TEST(Prefs, KilledWriterLeavesEveryCommittedValue) {
    std::string dir = temp_dir("kill");
    std::string path = dir + "/prefs.db";
    for (int round = 0; round < 5; ++round) {
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        pid_t pid = fork();
        if (pid == 0) {
            set_log_quiet(true);
            Prefs p;
            if (!p.open(path)) _exit(3);
            // Each round counts from 0 on the same file, so the first write replaces the last
            // round's value.
            for (int i = 0;; ++i) {
                p.set_int("counter", i);
                // Report each value only after it is committed.
                if (write(pipefd[1], &i, sizeof i) != sizeof i) _exit(4);
            }
        }
        // The parent must drop its own writing end, or the draining loop after the kill would wait
        // forever instead of reaching end of file.
        close(pipefd[1]);
        int last = -1, v;
        // The kill comes after 20, 35, 50, 65 and then 80 reports, so it lands at different points
        // of the writer's work.
        for (int n = 0; n < 20 + round * 15 && read(pipefd[0], &v, sizeof v) == sizeof v; ++n) last = v;
        kill(pid, SIGKILL);
        while (read(pipefd[0], &v, sizeof v) == sizeof v) last = v;
        close(pipefd[0]);
        int status = 0;
        // Reaping the child first makes sure the writer is gone before the store is opened again.
        waitpid(pid, &status, 0);
        Prefs p;
        ASSERT_TRUE(p.open(path));
        EXPECT_TRUE(p.moved_aside().empty()) << "a killed writer must not damage the store";
        int stored = p.get_int("counter", -1);
        EXPECT_GE(stored, last) << "a value reported as committed was lost";
        // The kill may fall between a commit and its report, so the store can be one ahead: with
        // 41 as the last report, 41 and 42 both pass.
        EXPECT_LE(stored, last + 1);
    }
}

TEST(Prefs, DamagedStoreIsKeptAsideAndAFreshOneStarts) {
    std::string dir = temp_dir("damaged");
    std::string path = dir + "/prefs.db";
    {
        std::ofstream f(path, std::ios::binary);
        f << "this is not a database, but it is the player's file";
    }
    set_log_quiet(true);
    Prefs p;
    ASSERT_TRUE(p.open(path));
    set_log_quiet(false);
    ASSERT_FALSE(p.moved_aside().empty());
    EXPECT_TRUE(std::filesystem::exists(p.moved_aside()));
    std::ifstream kept(p.moved_aside());
    std::string content((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(content, "this is not a database, but it is the player's file");
    p.set_int("k", 5);
    EXPECT_EQ(p.get_int("k"), 5);
}

TEST(Prefs, TwoOpenCopiesSeeEachOthersWrites) {
    std::string dir = temp_dir("two");
    // Both stay open throughout, so a value cached at opening would fail here. The last check is
    // the stricter one: a wrote 3 itself and must still read b's 4.
    Prefs a, b;
    ASSERT_TRUE(a.open(dir + "/prefs.db"));
    ASSERT_TRUE(b.open(dir + "/prefs.db"));
    a.set_int("SelectedCar", 3);
    EXPECT_EQ(b.get_int("SelectedCar"), 3);
    b.set_int("SelectedCar", 4);
    EXPECT_EQ(a.get_int("SelectedCar"), 4);
}

}  // namespace
}  // namespace qv
