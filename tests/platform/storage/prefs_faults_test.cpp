// The preference store against a failing disk, through a VFS that makes any one file call
// fail, kills the process there or cuts the power: after each, the store opens with every
// key at its old or its new value, and nothing is ever set aside.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/log.h"
#include "platform/storage/prefs.h"
#include "platform/storage/storage_status.h"
#include "support/fault_vfs.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::FaultMode;
using test::FaultVfs;

const char* mode_name(FaultMode m) {
    switch (m) {
        case FaultMode::kError: return "error";
        case FaultMode::kKill: return "kill";
        case FaultMode::kPowerLoss: return "power loss";
        case FaultMode::kNone: break;
    }
    return "none";
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A store with the values a player had, and a way back to exactly those bytes.
class PrefsFaults : public ::testing::Test {
protected:
    void SetUp() override {
        dir = (fs::temp_directory_path() / ("qv_prefs_faults_" + std::to_string(getpid()))).string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir + "/prefs.db";
        set_log_quiet(true);
        {
            Prefs p;
            ASSERT_TRUE(p.open(path));
            for (const auto& [k, v] : kept) p.set_int(k, v);
            p.set_int("longestDist", 55);
        }
        for (const auto& e : fs::directory_iterator(dir)) base[e.path().filename().string()] = slurp(e.path().string());
    }
    void TearDown() override {
        set_log_quiet(false);
        storage_status_reset();
        fs::remove_all(dir);
    }
    void reset_folder() {
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        for (const auto& [name, bytes] : base) std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
        storage_status_reset();
    }
    // The next start, without faults: every key old or new, nothing set aside.
    void expect_sound_start(int32_t old_best, int32_t new_best, bool must_be_new) {
        Prefs p;
        ASSERT_TRUE(p.open(path));
        EXPECT_EQ(p.mode(), Prefs::Mode::File);
        EXPECT_TRUE(p.moved_aside().empty()) << p.moved_aside();
        const int32_t best = p.get_int("longestDist", -1);
        if (must_be_new)
            EXPECT_EQ(best, new_best) << "a write that said it landed was lost";
        else
            EXPECT_TRUE(best == old_best || best == new_best) << best;
        for (const auto& [k, v] : kept) EXPECT_EQ(p.get_int(k, -1), v) << k;
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".corrupt"), std::string::npos) << e.path();
    }

    std::string dir, path;
    std::map<std::string, std::string> base;
    const std::map<std::string, int32_t> kept{{"Music", 0}, {"CameraId", 2}, {"FlippyScore", 31}, {"SelectedCar", 4}};
};

// What a run's end does to the store: one key written, then the game closes.
void write_best(Prefs& p) { p.set_int("longestDist", 77); }

// Runs `op` on a store opened at `path` with `mode` armed at `step` (before the open or
// after it), in a child for a kill. `landed`: the write was reported stored before the fault.
template <typename Op>
void run_at_step(FaultVfs& vfs, const std::string& path, FaultMode mode, int step, bool arm_before_open, Op op,
                 bool& landed) {
    landed = false;
    if (mode == FaultMode::kKill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (arm_before_open) vfs.arm(mode, step);
            Prefs p;
            p.open(path);
            if (!arm_before_open) vfs.arm(mode, step);
            op(p);
            p.close();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "step " << step << " was never reached";
        vfs.disarm();
        return;
    }
    {
        if (arm_before_open) vfs.arm(mode, step);
        Prefs p;
        p.open(path);
        if (!arm_before_open) vfs.arm(mode, step);
        op(p);
        // Reported as stored, to a store on the disk, before any fault.
        landed = !arm_before_open && p.mode() == Prefs::Mode::File && p.unsaved() == 0 &&
                 storage_fault() == StorageFault::None && vfs.steps() < step;
        p.close();
    }
    if (mode == FaultMode::kPowerLoss) vfs.restore_after_power_loss();
    vfs.disarm();
}

TEST_F(PrefsFaults, EveryStepOfAWriteInEveryMode) {
    FaultVfs vfs;
    vfs.track(dir);
    // Count the steps of the write and of closing after it.
    {
        Prefs p;
        ASSERT_TRUE(p.open(path));
        vfs.arm(FaultMode::kNone, 0);
        write_best(p);
        p.close();
    }
    const int steps = vfs.steps();
    ASSERT_GT(steps, 5);
    std::printf("[ steps    ] a preference write and close: %d file calls\n", steps);
    int runs = 0;
    for (FaultMode mode : {FaultMode::kError, FaultMode::kKill, FaultMode::kPowerLoss}) {
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(std::string(mode_name(mode)) + " at step " + std::to_string(step));
            reset_folder();
            vfs.track(dir);
            bool landed = false;
            run_at_step(vfs, path, mode, step, false, write_best, landed);
            expect_sound_start(55, 77, landed);
            ++runs;
            if (HasFailure()) {
                if (size_t(step) <= vfs.calls().size()) ADD_FAILURE() << "the call faulted: " << vfs.calls()[size_t(step) - 1];
                return;
            }
        }
    }
    std::printf("[ runs     ] %d\n", runs);
}

// A fault while the game starts and reads its store never sets a good store aside.
TEST_F(PrefsFaults, EveryStepOfStartingUpInEveryMode) {
    FaultVfs vfs;
    auto read_all = [&](Prefs& p) {
        p.get_int("longestDist");
        for (const auto& [k, v] : kept) p.get_int(k);
    };
    {
        vfs.arm(FaultMode::kNone, 0);
        Prefs p;
        ASSERT_TRUE(p.open(path));
        read_all(p);
        p.close();
    }
    const int steps = vfs.steps();
    std::printf("[ steps    ] opening the store and reading every key: %d file calls\n", steps);
    int runs = 0;
    for (FaultMode mode : {FaultMode::kError, FaultMode::kKill, FaultMode::kPowerLoss}) {
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(std::string(mode_name(mode)) + " at step " + std::to_string(step));
            reset_folder();
            vfs.track(dir);
            bool landed = false;
            run_at_step(vfs, path, mode, step, true, read_all, landed);
            expect_sound_start(55, 55, true);
            ++runs;
            if (HasFailure()) {
                if (size_t(step) <= vfs.calls().size()) ADD_FAILURE() << "the call faulted: " << vfs.calls()[size_t(step) - 1];
                return;
            }
        }
    }
    std::printf("[ runs     ] %d\n", runs);
}

// Unable to open it for writing (full disk, a folder it may not write, a lock held past the
// timeout), the game keeps the file and plays on with what it read, storing nothing.
TEST_F(PrefsFaults, TroubleAtOpeningKeepsTheFileAndPlaysOnFromMemory) {
    const struct {
        const char* call;
        const char* suffix;
        int rc;
        Prefs::Mode mode;  // File: it opens, and the write is what fails
        StorageFault fault;
    } cases[] = {
        {"xOpen", "-wal", SQLITE_CANTOPEN, Prefs::Mode::Copy, StorageFault::ReadOnly},
        // SQLite passes this one on as an I/O error.
        {"xShmMap", "", SQLITE_READONLY_CANTINIT, Prefs::Mode::Copy, StorageFault::Other},
        {"xOpen", "prefs.db", SQLITE_PERM, Prefs::Mode::Defaults, StorageFault::ReadOnly},
        {"xRead", "prefs.db", SQLITE_IOERR_READ, Prefs::Mode::Defaults, StorageFault::Other},
        {"xLock", "", SQLITE_BUSY, Prefs::Mode::Copy, StorageFault::Other},
        {"xWrite", "", SQLITE_FULL, Prefs::Mode::File, StorageFault::NoSpace},
    };
    FaultVfs vfs;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " on *" + c.suffix + " answers " + std::to_string(c.rc));
        reset_folder();
        const std::string before = slurp(path);
        {
            vfs.clear_denials();
            vfs.deny(c.call, c.suffix, c.rc);
            Prefs p;
            ASSERT_TRUE(p.open(path));
            EXPECT_EQ(p.mode(), c.mode);
            EXPECT_TRUE(p.moved_aside().empty());
            EXPECT_EQ(p.get_int("longestDist", -1), c.mode == Prefs::Mode::Defaults ? -1 : 55);
            // Play on: the run's best is kept for the running game, not written.
            p.set_int("longestDist", 90);
            EXPECT_EQ(p.get_int("longestDist"), 90);
            EXPECT_EQ(storage_fault(), c.fault);
        }
        vfs.clear_denials();
        EXPECT_EQ(slurp(path), before);
        expect_sound_start(55, 55, true);
    }
}

// The same through the file system's own permission, where it denies this user.
TEST_F(PrefsFaults, ReadOnlyFolderKeepsTheStoreAndPlaysOn) {
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    if (::access(dir.c_str(), W_OK) == 0) {
        ::chmod(dir.c_str(), 0755);
        GTEST_SKIP() << "this user writes into a folder of mode 555 anyway (root); the injected failures cover it";
    }
    {
        Prefs p;
        ASSERT_TRUE(p.open(path));
        EXPECT_NE(p.mode(), Prefs::Mode::File);
        EXPECT_TRUE(p.moved_aside().empty());
        EXPECT_EQ(p.get_int("longestDist", -1), p.mode() == Prefs::Mode::Copy ? 55 : -1);
        EXPECT_NE(storage_fault(), StorageFault::None);
        p.set_int("longestDist", 90);
    }
    ::chmod(dir.c_str(), 0755);
    expect_sound_start(55, 55, true);
}

// A disk that fills while the game runs: writes fail and are kept in memory, the fault is
// reported, and once space is back the next write lands and takes the kept ones with it.
TEST_F(PrefsFaults, FullDiskMidRunKeepsValuesUntilWritesLandAgain) {
    FaultVfs vfs;
    Prefs p;
    ASSERT_TRUE(p.open(path));
    vfs.deny("xWrite", "", SQLITE_FULL);
    p.set_int("longestDist", 80);
    p.set_int("TodaysCoins", 12);
    EXPECT_EQ(storage_fault(), StorageFault::NoSpace);
    EXPECT_EQ(storage_fault_count(), 1u);
    EXPECT_EQ(p.unsaved(), 2u);
    EXPECT_EQ(p.get_int("longestDist"), 80);
    EXPECT_TRUE(p.has_key("TodaysCoins"));
    p.set_int("TodaysCoins", 20);
    EXPECT_EQ(p.unsaved(), 2u);
    EXPECT_EQ(storage_fault_count(), 1u) << "one fault, however many writes fail";
    vfs.clear_denials();
    p.set_int("CameraId", 3);
    EXPECT_EQ(storage_fault(), StorageFault::None);
    EXPECT_EQ(p.unsaved(), 0u);
    p.close();
    Prefs again;
    ASSERT_TRUE(again.open(path));
    EXPECT_EQ(again.get_int("longestDist"), 80);
    EXPECT_EQ(again.get_int("TodaysCoins"), 20);
    EXPECT_EQ(again.get_int("CameraId"), 3);
}

// A value that could not be read must not lead to a smaller one written over it.
TEST_F(PrefsFaults, ReadErrorMidRunStopsWritesUntilTheNextStart) {
    FaultVfs vfs;
    {
        Prefs p;
        ASSERT_TRUE(p.open(path));
        // Each read takes a lock of the shared index first, so that is where it fails.
        vfs.deny("xShmLock", "", SQLITE_IOERR_SHMLOCK);
        vfs.deny("xRead", "", SQLITE_IOERR_READ);
        const int32_t best = p.get_int("longestDist", 0);
        vfs.clear_denials();
        EXPECT_NE(storage_fault(), StorageFault::None);
        if (best < 30) p.set_int("longestDist", 30);  // what a run's end does
        EXPECT_EQ(p.get_int("longestDist"), best < 30 ? 30 : 55);
    }
    expect_sound_start(55, 55, true);
}

}  // namespace
}  // namespace qv
